/*
 * Holds the program's single Program state behind g(), with helpers for debug lines, resource
 * strings with one "%s" filled in, and sounds played only when the sound option is on.
 */
#include <cstdio>

#include "platform/base/debug.h"
#include "platform/framework/shell.h"
#include "statuswindow/state.h"

namespace sw {

namespace {
Program g_program;
}

Program& g() { return g_program; }
void resetProgram() { g_program = Program{}; }

void debug(const std::string& line) {
    std::string text = line;
    if (text.empty() || text.back() != '\n') text += '\n';
    OutputDebugStringA(text.c_str());
}

std::string str(UINT id) { return framework::loadString(kModule, id); }

// Only the first "%s" is replaced; a string without one comes back unchanged.
std::string strWith(UINT id, const std::string& s) {
    std::string f = str(id);
    size_t at = f.find("%s");
    if (at != std::string::npos) f.replace(at, 2, s);
    return f;
}

void sound(const std::string& name) {
    if (g().options.sounds && !name.empty()) PlaySoundA(name.c_str(), 0, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
}

}  // namespace sw

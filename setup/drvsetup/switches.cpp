/*
 * Splits the command tail on blanks and tabs and reads each word that starts with '-' as a switch:
 * '-d' and '-r' only as whole words, '-i' and '-p' with their value glued to the letter.
 */
#include "setup/drvsetup/switches.h"

namespace drvsetup {

Switches parseSwitches(const std::string& tail) {
    Switches s;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        size_t end = i;
        while (end < tail.size() && tail[end] != ' ' && tail[end] != '\t') ++end;
        std::string word = tail.substr(i, end - i);
        if (word.size() >= 2 && word[0] == '-') {
            char c = word[1];
            // Unknown letters are skipped. A later '-i' or '-p' replaces an earlier one, and a
            // bare '-i' sets an empty source.
            if (c == 'd' && word.size() == 2) s.remove = true;
            else if (c == 'r' && word.size() == 2) s.copy = false;
            else if (c == 'i') s.source = word.substr(2);
            else if (c == 'p') s.port = word.substr(2);
        }
        i = end;
    }
    return s;
}

}  // namespace drvsetup

// The per-process test script and the nested modal loop that consults it.
#include "platform/framework/script.h"

#include <cstdlib>
#include <string>

namespace framework {

Script& script() {
    static Script s;
    return s;
}

void Script::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.clear();
    boxes_.clear();
    unanswered_.clear();
}

void Script::on(ModalKind kind, Match match, Step step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back({kind, std::move(match), std::move(step)});
}

void Script::onDialog(int templateId, Step step) {
    on(ModalKind::Dialog, [templateId](const Modal& m) { return m.templateId == templateId; }, std::move(step));
}

void Script::onDialogCaption(const std::string& caption, Step step) {
    on(ModalKind::Dialog, [caption](const Modal& m) { return m.caption == caption; }, std::move(step));
}

namespace {
void pressAnswer(Modal& m, int answer) {
    // An answer the box does not offer is no answer: the box keeps waiting.
    HWND button = GetDlgItem(m.window, answer);
    if (!button) return;
    m.answer = answer;
    m.answered = true;
    SendMessageA(button, BM_CLICK, 0, 0);
}
}  // namespace

void Script::answerMessageBox(int answer) {
    on(ModalKind::MessageBox, nullptr, [answer](Modal& m) { pressAnswer(m, answer); });
}

void Script::answerMessageBox(const std::string& textPart, int answer) {
    on(ModalKind::MessageBox, [textPart](const Modal& m) { return m.text.find(textPart) != std::string::npos; },
       [answer](Modal& m) { pressAnswer(m, answer); });
}

void Script::choosePopupItem(UINT command) {
    on(ModalKind::PopupMenu, nullptr, [command](Modal& m) {
        m.answer = command;
        m.answered = true;
    });
}

void Script::answerFile(const std::string& path) {
    on(ModalKind::FileOpen, nullptr, [path](Modal& m) {
        m.path = path;
        m.answer = path.empty() ? 0 : 1;
        m.answered = true;
    });
}

void Script::answerFolder(const std::string& path) {
    on(ModalKind::Folder, nullptr, [path](Modal& m) {
        m.path = path;
        m.answer = path.empty() ? 0 : 1;
        m.answered = true;
    });
}

size_t Script::pendingSteps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_.size();
}

std::vector<MessageBoxRecord> Script::messageBoxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

std::vector<Modal> Script::unanswered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unanswered_;
}

bool Script::runStep(Modal& m) {
    Step step;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = steps_.begin(); it != steps_.end(); ++it) {
            ModalKind want = it->kind == ModalKind::FileOpen && m.kind == ModalKind::FileSave ? m.kind : it->kind;
            if (want != m.kind || (it->match && !it->match(m))) continue;
            step = std::move(it->step);
            steps_.erase(it);
            break;
        }
    }
    if (!step) return false;
    step(m);
    return true;
}

void Script::recordMessageBox(const MessageBoxRecord& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(r);
}

void Script::recordUnanswered(const Modal& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    unanswered_.push_back(m);
}

bool scriptedProcess() {
    // Test programs mark themselves (and the programs they start) with
    // K3820_UI_SCRIPTED; a modal loop there never waits for a person.
    const char* v = std::getenv("K3820_UI_SCRIPTED");
    return v && *v && std::string(v) != "0";
}

bool runModalLoop(Modal& m, const std::function<bool()>& done, const std::function<void()>& fallback) {
    MSG msg;
    while (!done()) {
        if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
            if (script().runStep(m)) continue;
            // Under a test script only the script answers: with no step
            // left for this modal it ends with its default answer. A
            // program run by a person waits for the person: the modal stays
            // until its answer comes (a click, a key, a command posted to
            // it), however long that takes, timers or none.
            if (scriptedProcess()) {
                script().recordUnanswered(m);
                fallback();
                break;
            }
            if (GetMessageA(&msg, 0, 0, 0) < 0) {
                msg.message = WM_QUIT;
                msg.wParam = 0;
            }
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (m.window && IsDialogMessageA(m.window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

}  // namespace framework

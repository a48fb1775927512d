// The test script that answers everything modal, and the record of what
// was shown.
//
//   auto& s = framework::script();
//   s.answerMessageBox(IDRETRY);                        // the next message box
//   s.answerMessageBox("Paper jam", IDCANCEL);          // the next one whose text holds this
//   s.onDialog(511, [](framework::Modal& m) {           // inside dialog 511's modal loop
//       framework::ui::type(GetDlgItem(m.window, 100), "12");
//       framework::ui::click(GetDlgItem(m.window, IDOK));
//   });
//   DialogBoxParamA(module, MAKEINTRESOURCEA(511), 0, proc, 0);
//   s.messageBoxes()  // every box shown: owner, title, text, flags, answer
//
// A modal loop (dialog, message box, pop-up menu, file or folder chooser)
// that has nothing left to dispatch takes the first queued step meant for
// it and runs it inside the loop; then it dispatches what the step caused
// and asks again. With no step for it, it ends with its default answer in
// a test program; in a program run by a person it waits for its answer.
// Steps are per process; reset() forgets steps and records.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"

namespace framework {

enum class ModalKind { Dialog, MessageBox, PopupMenu, FileOpen, FileSave, Folder };

struct Modal {
    ModalKind kind = ModalKind::Dialog;
    HWND window = 0;  // the dialog or message box (0 for menus and choosers)
    HWND owner = 0;
    int templateId = 0;  // dialogs from a registered template
    std::string caption;
    std::string text;  // message-box text; file and folder choosers: their title
    UINT flags = 0;
    // Set by a step for modals without a window: the chosen command (menus;
    // 0 cancels), the answer (1 chosen, 0 cancelled) and the path (choosers).
    INT_PTR answer = 0;
    std::string path;
    bool answered = false;
};

struct MessageBoxRecord {
    HWND owner = 0;
    std::string title;
    std::string text;
    UINT flags = 0;
    int answer = 0;
};

using Step = std::function<void(Modal&)>;
using Match = std::function<bool(const Modal&)>;

class Script {
public:
    void reset();

    // A step for the next modal that `match` accepts.
    void on(ModalKind kind, Match match, Step step);
    void onDialog(int templateId, Step step);
    void onDialogCaption(const std::string& caption, Step step);
    void answerMessageBox(int answer);
    void answerMessageBox(const std::string& textPart, int answer);
    void choosePopupItem(UINT command);  // 0: cancel the menu
    void answerFile(const std::string& path);  // empty: cancel
    void answerFolder(const std::string& path);  // empty: cancel
    size_t pendingSteps() const;

    std::vector<MessageBoxRecord> messageBoxes() const;
    // Modals that ended with their default answer because no step fit.
    std::vector<Modal> unanswered() const;

    // For modal loops: runs the first step meant for `m`; false when none.
    bool runStep(Modal& m);
    void recordMessageBox(const MessageBoxRecord& r);
    void recordUnanswered(const Modal& m);

private:
    struct Entry {
        ModalKind kind;
        Match match;
        Step step;
    };
    mutable std::mutex mutex_;
    std::deque<Entry> steps_;
    std::vector<MessageBoxRecord> boxes_;
    std::vector<Modal> unanswered_;
};

Script& script();

// Runs a modal loop for `m` until `done()`: dispatches messages, asks the
// script when idle, and in a test program (see scriptedProcess) calls
// `fallback()` when no step fits. A program run by a person never answers
// by itself: the loop waits for the next message until `done()` holds.
// Returns false when WM_QUIT ended it (the quit is posted again).
bool runModalLoop(Modal& m, const std::function<bool()>& done, const std::function<void()>& fallback);
// True in test programs (K3820_UI_SCRIPTED set, inherited by the programs
// they start).
bool scriptedProcess();

}  // namespace framework

// A window and dialogs for the command layer that record what they are told
// and answer what the test says.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/document_commands.h"
#include "editor/editor_view.h"

namespace lorvane::test {

// Stands in for the editor's window: every call is recorded in a public field, and tests read
// those fields after running commands.
class FakeView : public EditorView {
 public:
  DocumentCommands* commands = nullptr;  // gets the scroll bar's changes

  std::vector<std::string> statuses;
  std::vector<int> progress;
  std::string caption;
  std::map<Command, bool> enabled;
  std::map<Command, std::string> hints;
  int scrollMaximum = 0;
  bool scrollEnabled = false;
  int scrollPosition = 0;
  struct Labels {
    bool visible = false;
    int number = 0;
  };
  Labels labels[4];
  int repaints = 0;
  int fills = 0;
  bool pagesShown = false;  // the Animation and Image pages
  int previews = 0;
  bool busyCursor = false;
  int busyCursorChanges = 0;
  // Returned as is by ThumbnailsReflectPosition, so a test can choose either answer before running
  // a command.
  bool reflectPosition = true;
  // Called on each ProcessPendingInput, so a test can act in the middle of a long operation; when
  // unset, the call does nothing.
  std::function<void()> onPendingInput;  // what the user does while input is processed

  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void SetProgress(int percent) override { progress.push_back(percent); }
  void SetCaption(const std::string& text) override { caption = text; }
  void SetCommandEnabled(Command command, bool value) override { enabled[command] = value; }
  void SetCommandHint(Command command, const std::string& hint) override { hints[command] = hint; }
  // Shrinking the range below the current position clamps it through SetScrollPosition, so
  // commands hear of it. For example, position 7 and maximum 5 give position 5 and
  // ScrollChanged(5).
  void SetScrollRange(int maximum) override {
    scrollMaximum = maximum;
    if (scrollPosition > maximum) SetScrollPosition(maximum);
  }
  void SetScrollEnabled(bool value) override { scrollEnabled = value; }
  int ScrollPosition() override { return scrollPosition; }
  // An unchanged position returns early, so commands get ScrollChanged only when the position
  // really moves.
  void SetScrollPosition(int position) override {
    if (position == scrollPosition) return;
    scrollPosition = position;
    if (commands) commands->ScrollChanged(position);
  }
  void FocusScrollBar() override {}
  void FocusPages() override {}
  // The box indexes the four-entry labels array, so it must be 0 to 3.
  void SetThumbnailLabels(int box, bool visible, int number) override { labels[box] = {visible, number}; }
  void RepaintThumbnails() override { ++repaints; }
  bool ThumbnailsReflectPosition() override { return reflectPosition; }
  void FillPages() override { ++fills; }
  // The pages count as shown exactly when the document is not empty.
  void UpdateTabs(bool documentEmpty) override { pagesShown = !documentEmpty; }
  void RealizePalette() override {}
  void ShowPreview(GIFImage&) override { ++previews; }
  void ProcessPendingInput() override {
    if (onPendingInput) onPendingInput();
  }
  // The counter grows on every call, even when the value repeats, so tests can see redundant
  // toggles.
  void SetBusyCursor(bool busy) override {
    busyCursor = busy;
    ++busyCursorChanges;
  }

  // Gives the latest status, or an empty string before any was set.
  std::string Status() const { return statuses.empty() ? "" : statuses.back(); }
};

// Answers each dialog from its own queue, front first, and records what each run was given or
// asked.
class FakeDialogs : public EditorDialogs {
 public:
  std::deque<std::optional<std::string>> openAnswers;  // empty optional: Cancel
  // Answers of the dialog taking several files (Insert); when there are
  // none left, it answers as the one-file dialog does.
  std::deque<std::vector<std::string>> openFilesAnswers;  // empty: Cancel
  std::deque<std::optional<std::string>> saveAnswers;
  // When this queue is empty, every question is answered Cancel.
  std::deque<Answer> questionAnswers;
  std::vector<FileDialogState> openRuns, saveRuns;
  std::vector<std::string> questions, errors, informations;

  std::optional<std::string> RunOpenDialog(const FileDialogState& state) override {
    openRuns.push_back(state);
    return Next(openAnswers);
  }
  std::vector<std::string> RunOpenFilesDialog(const FileDialogState& state) override {
    // With no queued answer, the base class answers, and this override records no run for the
    // call.
    if (openFilesAnswers.empty()) return EditorDialogs::RunOpenFilesDialog(state);
    openRuns.push_back(state);
    std::vector<std::string> answer = openFilesAnswers.front();
    openFilesAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> RunSaveDialog(const FileDialogState& state) override {
    saveRuns.push_back(state);
    return Next(saveAnswers);
  }
  Answer AskYesNoCancel(const std::string& text) override {
    questions.push_back(text);
    if (questionAnswers.empty()) return Answer::Cancel;
    const Answer answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }
  void ShowInformation(const std::string& text) override { informations.push_back(text); }
  void ShowError(const std::string& message) override { errors.push_back(message); }

 private:
  // Pops and returns the front answer. An empty queue gives nullopt, which the dialogs treat as
  // Cancel.
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace lorvane::test

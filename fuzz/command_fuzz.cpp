// The editor's command layer driven by a sequence of user actions: Open of
// a few fixtures (damaged ones among them), New, Insert, Save, Save As,
// Undo, Redo, the frame commands, frame selection and the property pages'
// edits, with Esc (or another command) pressed while a load, save or
// encoding lets input in. The window, dialogs, palette window and clipboard
// are fakes.
//
// After every action:
//  - the current frame and the strip's first box are in range;
//  - DocumentModified is what a model of it kept here says (set by each
//    step that changed the document and by typing into a comment with no
//    frame; cleared by Open, New and Save; after Undo and Redo, whether the
//    document is back at the state last opened or saved);
//  - the history holds one step per action that changed the document, and
//    nothing changed the document without a step;
//  - Undo and Redo give back exactly the document (and current frame) the
//    model remembers for that step;
//  - a file saved opens again with the same frames, delays, disposals,
//    positions and pixels.
// At the end every step is undone (back to the document as opened) and
// redone (to the last state).
//
// Input: up to kMaxActions actions (command_actions.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/core_formats.h"
#include "colour/pixel_format.h"
#include "command_actions.h"
#include "command_fixtures.h"
#include "document_fingerprint.h"
#include "editor/document_commands.h"
#include "editor/editor_fakes.h"
#include "editor/property_pages.h"
#include "editor/thumbnail_layout.h"
#include "fuzz_support.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "platform/clipboard.h"

using namespace lorvane;
using lorvane::fuzz::CommandFixtures;

namespace {

constexpr int kMaxActions = 64;

// Reports what the model expected and what the layer did, then stops.
#define COMMAND_CHECK(condition, ...)                                                   \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "after action %d (%s): ", actionNumber, action);             \
      std::fprintf(stderr, __VA_ARGS__);                                                \
      std::fprintf(stderr, "\n");                                                       \
      FUZZ_CHECK(condition);                                                            \
    }                                                                                   \
  } while (0)

// The bytes of the input, 0 once they run out.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return next_ >= size_; }
  uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t next_ = 0;
};

// The palette window: picks the entry it is told to, or is closed.
class FakePicker : public ColorPicker {
 public:
  int entry = -1;  // -1: closed without OK
  PaletteChoice Pick(const Palette& palette, Color current) override {
    if (entry < 0 || palette.empty()) return {current, -1};
    const size_t index = size_t(entry) % palette.size();
    const RGBQuad& q = palette[index];
    return {RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), int(index)};
  }
  void Beep() override {}
};

// The model: the document at each step of the history, as fingerprints,
// with the frame that is current there.
struct ModelState {
  std::string document;
  // Which raster each frame holds, by identity: frames that look alike are
  // still different frames (moving one past its twin is a step), and a
  // step undone gives back the very rasters it had.
  std::vector<const void*> rasters;
  int frameIndex = -1;

  bool Same(const ModelState& other) const { return document == other.document && rasters == other.rasters; }
};

struct Model {
  std::vector<ModelState> states;
  size_t position = 0;
  std::optional<size_t> savePoint = 0;
  bool marked = false;   // typed into a comment with nothing to write to
  std::string openKey;   // merge key of the open step; empty: none open
  bool budgetLowered = false;

  bool Modified() const { return marked || savePoint != position; }
  void Reset(const ModelState& now) {
    states = {now};
    position = 0;
    savePoint = 0;
    marked = false;
    openKey.clear();
  }
};

struct Run {
  const CommandFixtures& fixtures;
  test::FakeView view;
  test::FakeDialogs dialogs;
  MemoryClipboard clipboard;
  FakePicker picker;
  std::unique_ptr<DocumentCommands> commands;
  std::unique_ptr<PropertyPages> pages;
  Model model;
  int actionNumber = 0;
  const char* action = "start";
  bool compared = false;  // the action's outcome was compared with the model
  // LORVANE_COMMAND_TRACE set: each action is printed as it runs.
  const bool trace = std::getenv("LORVANE_COMMAND_TRACE") != nullptr;

  explicit Run(const CommandFixtures& f) : fixtures(f) {
    commands = std::make_unique<DocumentCommands>(view, dialogs, clipboard);
    view.commands = commands.get();
    pages = std::make_unique<PropertyPages>(*commands, picker);
    model.Reset(Now());
  }
  ~Run() {
    view.commands = nullptr;
    view.onPendingInput = nullptr;
  }

  GIFImage& Doc() { return commands->Document(); }
  ModelState Now() {
    ModelState now{fuzz::Fingerprint(Doc()), {}, Doc().FrameIndex()};
    for (int i = 0; i < Doc().Count(); ++i) now.rasters.push_back(Doc().Frames(i)->Item());
    return now;
  }

  // ---- what every action is checked against --------------------------------

  void CheckRanges() {
    const int count = Doc().Count();
    const int index = Doc().FrameIndex();
    const int first = commands->FirstThumbnail();
    if (count == 0) {
      COMMAND_CHECK(index == -1, "frame index %d in an empty document", index);
      COMMAND_CHECK(first == -1, "first thumbnail %d in an empty document", first);
      return;
    }
    COMMAND_CHECK(index >= 0 && index < count, "frame index %d of %d frames", index, count);
    COMMAND_CHECK(first >= 0 && first < count, "first thumbnail %d of %d frames", first, count);
    COMMAND_CHECK(first <= index && index < first + kThumbnailBoxes, "frame %d not shown from box %d", index, first);
  }

  void CheckHistory() {
    const UndoHistory& history = commands->History();
    // Steps dropped to keep the history within a lowered budget, oldest
    // first.
    const int undo = history.UndoSteps();
    if (undo < int(model.position) && model.budgetLowered) {
      const size_t dropped = model.position - size_t(undo);
      model.states.erase(model.states.begin(), model.states.begin() + std::ptrdiff_t(dropped));
      model.position -= dropped;
      if (model.savePoint)
        model.savePoint = *model.savePoint < dropped ? std::nullopt : std::optional<size_t>(*model.savePoint - dropped);
    }
    COMMAND_CHECK(undo == int(model.position), "%d steps to undo, the model has %zu", undo, model.position);
    const int redo = history.RedoSteps();
    COMMAND_CHECK(redo == int(model.states.size() - model.position - 1), "%d steps to redo, the model has %zu", redo,
                  model.states.size() - model.position - 1);
    COMMAND_CHECK(commands->DocumentModified() == model.Modified(), "DocumentModified %d, the model says %d",
                  commands->DocumentModified(), model.Modified());
  }

  void CheckDocumentIs(const ModelState& expected, bool withFrame, const char* what) {
    compared = true;
    const ModelState now = Now();
    COMMAND_CHECK(now.document == expected.document, "%s: the document is\n%s\nexpected\n%s", what,
                  now.document.c_str(), expected.document.c_str());
    COMMAND_CHECK(now.rasters == expected.rasters, "%s: the frames hold other rasters than expected", what);
    if (withFrame)
      COMMAND_CHECK(now.frameIndex == expected.frameIndex, "%s: frame %d current, expected %d", what, now.frameIndex,
                    expected.frameIndex);
  }

  // The file opens again, apart from the editor, as the document it was
  // saved from.
  void CheckSaved(const std::string& path) {
    GIFImage reopened;
    try {
      reopened.LoadFromFile(path);
      reopened.DecodeAllFrames();
    } catch (const Exception& e) {
      COMMAND_CHECK(false, "%s saved, but opening it fails: %s", path.c_str(), e.what());
    }
    const std::string saved = fuzz::SavedFingerprint(Doc());
    const std::string opened = fuzz::SavedFingerprint(reopened);
    COMMAND_CHECK(saved == opened, "saved\n%s\nopened again\n%s", saved.c_str(), opened.c_str());
  }

  // ---- applying an action to the model --------------------------------------

  // Nothing may change the document outside a step: after an action that
  // was not compared otherwise, the document is the model's present state.
  void CheckUnchanged() { CheckDocumentIs(model.states[model.position], false, "an action that makes no step"); }

  // A step ran (a command or a page edit with mergeKey): it made a step,
  // joined the open one, or took it back when it came back to the state
  // before.
  void AfterStep(const std::string& mergeKey) {
    compared = true;
    ModelState now = Now();
    ModelState& present = model.states[model.position];
    if (now.Same(present)) {
      present.frameIndex = now.frameIndex;
      return;
    }
    const bool merge = !model.openKey.empty() && model.openKey == mergeKey && model.position > 0 &&
                       model.position + 1 == model.states.size() && model.savePoint != model.position;
    if (merge && now.Same(model.states[model.position - 1])) {
      model.states.pop_back();
      --model.position;
      model.states[model.position].frameIndex = now.frameIndex;
      model.openKey.clear();
      return;
    }
    if (merge) {
      present = now;
    } else {
      model.states.resize(model.position + 1);
      if (model.savePoint && *model.savePoint > model.position) model.savePoint.reset();
      model.states.push_back(now);
      ++model.position;
    }
    model.openKey = mergeKey;
  }

  // The current frame before a step belongs to the state the step starts
  // from (what Undo gives back).
  void BeforeStep() { model.states[model.position].frameIndex = Doc().FrameIndex(); }

  // ---- actions ------------------------------------------------------------------

  // Input while a load, save or encoding runs, at the pendingAt-th time
  // the layer lets it in: Esc, or a command or edit that must be ignored.
  std::function<void()> PendingAction(uint8_t kind) {
    switch (kind % 4) {
      case 0: return [this] { commands->KeyPress(27); };
      case 1: return [this] { commands->Execute(Command::Undo); };
      case 2: return [this] { commands->Execute(Command::Delete); };
      default: return [this] { pages->SetDelay(77); };
    }
  }
  void ArmPendingInput(uint8_t at, uint8_t kind) {
    view.onPendingInput = nullptr;
    if (at == 0) return;
    auto countdown = std::make_shared<int>(at);
    auto act = PendingAction(kind);
    view.onPendingInput = [countdown, act] {
      if (--*countdown == 0) act();
    };
  }
  void DisarmPendingInput() { view.onPendingInput = nullptr; }

  // The unsaved-changes question before New and Open: answered No or
  // Cancel. Returns whether the command goes on.
  bool AnswerQuestion(uint8_t answer, size_t questionsBefore, bool expected) {
    const bool asked = dialogs.questions.size() > questionsBefore;
    COMMAND_CHECK(asked == expected, "the unsaved-changes question %s asked", asked ? "was" : "was not");
    return !(asked && answer % 2 == 1);
  }

  bool Executable(Command command) { return !commands->Busy() && commands->Enabled(command); }

  // A command that makes a step (or nothing) when it runs.
  void StepCommand(Command command) {
    if (!Executable(command)) {
      // Disabled: it closes no step and changes nothing.
      commands->Execute(command);
      CheckDocumentIs(model.states[model.position], false, "a disabled command");
      return;
    }
    model.openKey.clear();
    BeforeStep();
    commands->Execute(command);
    AfterStep("");
  }

  void OpenOrNew(Input& in, bool open) {
    const int fixture = in.Byte() % fixtures.Count();
    const uint8_t answer = in.Byte();
    const uint8_t at = in.Byte() % 12;
    const uint8_t kind = in.Byte();
    const size_t questions = dialogs.questions.size();
    dialogs.questionAnswers = {answer % 2 == 1 ? Answer::Cancel : Answer::No};
    const ModelState before = model.states[model.position];
    // Asked exactly when there are changes to lose.
    const bool ask = model.Modified() && !Doc().GetEmpty();
    if (open) {
      dialogs.openAnswers = {std::optional<std::string>(fixtures.CopyForOpening(fixture))};
      ArmPendingInput(at, kind);
      commands->Execute(Command::Open);
      DisarmPendingInput();
    } else {
      commands->Execute(Command::New);
    }
    dialogs.questionAnswers.clear();
    dialogs.openAnswers.clear();
    if (!AnswerQuestion(answer, questions, ask)) {
      CheckDocumentIs(before, false, "after a cancelled question");
      model.openKey.clear();
      return;
    }
    if (open && Doc().Count() > 0 && !Doc().Damaged())
      COMMAND_CHECK(commands->FileName() == fixtures.OpenedPath(), "opened, but the file name is '%s'",
                    commands->FileName().c_str());
    if (Doc().Count() == 0) COMMAND_CHECK(commands->FileName().empty(), "nothing opened, but a file name");
    model.Reset(Now());
    compared = true;
  }

  void Insert(Input& in) {
    const int files = 1 + in.Byte() % 2;
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
      const int choice = in.Byte() % (fixtures.Count() + 1);
      // The last choice: a file this run saved (or one not there).
      paths.push_back(choice < fixtures.Count() ? fixtures.Path(choice) : fixtures.SavedPath(0));
    }
    const uint8_t at = in.Byte() % 8;
    ArmPendingInput(at, in.Byte());
    dialogs.openFilesAnswers = {paths};
    StepCommand(Command::Insert);
    DisarmPendingInput();
    dialogs.openFilesAnswers.clear();
  }

  void Save(Input& in, bool saveAs) {
    const uint8_t choice = in.Byte();
    const uint8_t at = in.Byte() % 8;
    const uint8_t kind = in.Byte();
    const Command command = saveAs ? Command::SaveAs : Command::Save;
    const bool hasFrame = !Doc().GetEmpty() && Doc().FrameIndex() >= 0;
    COMMAND_CHECK(commands->Enabled(Command::Save) == (hasFrame && !commands->FileName().empty()),
                  "Save enabled %d with a frame %d and file name '%s'", commands->Enabled(Command::Save), hasFrame,
                  commands->FileName().c_str());
    const bool runs = Executable(command);
    std::string path = commands->FileName();
    if (saveAs) {
      path = choice % 4 == 3 ? std::string() : fixtures.SavedPath(choice % 3);
      if (!path.empty()) dialogs.saveAnswers = {std::optional<std::string>(path)};
    }
    // Save As's file is made anew, so that a save that wrote nothing shows.
    if (saveAs && !path.empty()) std::filesystem::remove(path);
    const size_t errors = dialogs.errors.size();
    if (runs) model.openKey.clear();
    ArmPendingInput(at, kind);
    commands->Execute(command);
    DisarmPendingInput();
    dialogs.saveAnswers.clear();
    const bool saved = runs && !path.empty() && dialogs.errors.size() == errors;
    if (saved) {
      COMMAND_CHECK(std::filesystem::exists(path), "saved without an error, but there is no %s", path.c_str());
      // Saving brings what the file needs up to date: the present state is
      // the document as saving left it.
      model.states[model.position] = Now();
      compared = true;
      model.savePoint = model.position;
      model.marked = false;
      COMMAND_CHECK(commands->FileName() == path, "saved as %s, but the file name is '%s'", path.c_str(),
                    commands->FileName().c_str());
      CheckSaved(path);
    }
  }

  void UndoOrRedo(bool undo) {
    const Command command = undo ? Command::Undo : Command::Redo;
    const bool can = undo ? model.position > 0 : model.position + 1 < model.states.size();
    COMMAND_CHECK(commands->Enabled(command) == can, "%s enabled %d, the model has a step %d", undo ? "Undo" : "Redo",
                  commands->Enabled(command), can);
    BeforeStep();
    // Disabled, it leaves the step being typed open.
    if (Executable(command)) model.openKey.clear();
    commands->Execute(command);
    if (!can) return;
    model.position = undo ? model.position - 1 : model.position + 1;
    CheckDocumentIs(model.states[model.position], true, undo ? "undone" : "redone");
  }

  void SelectFrame(Input& in) {
    const uint8_t how = in.Byte();
    const int before = Doc().FrameIndex();
    if (how % 2 == 0)
      commands->ThumbnailClicked(how / 2 % kThumbnailBoxes);
    else if (Doc().Count() > 0)
      view.SetScrollPosition(how / 2 % Doc().Count());
    if (Doc().FrameIndex() != before) model.openKey.clear();
  }

  // A page edit whose keystrokes join the open step when its key is the
  // open one.
  void PageEdit(const std::string& mergeKey, const std::function<void()>& edit) {
    BeforeStep();
    edit();
    AfterStep(mergeKey);
  }

  // The window hides the Animation and Image pages while the document is
  // empty: their edits are not offered then (the Image page's are refused
  // without a frame anyway).
  bool PagesShown() { return !Doc().GetEmpty(); }

  static std::optional<long long> TypedNumber(uint8_t b) {
    static const long long kSpecial[] = {65535, 65536, 30000, 40000, -1, 6553, 6554, 32767};
    if (b == 255) return std::nullopt;  // not a number
    if (b >= 248) return kSpecial[b - 248];
    return b;
  }

  static StringList Lines(uint8_t b) {
    static const StringList kLines[] = {{}, {"a"}, {"ab"}, {"a", "b"}, {""}, {"Комментарий"}, {"a", "", "c"}, {"x"}};
    return kLines[b % 8];
  }

  void RunAction(Input& in) {
    const uint8_t op = in.Byte();
    switch (op % fuzz::kActionCount) {
      case fuzz::kOpen: action = "Open"; OpenOrNew(in, true); break;
      case fuzz::kNew: action = "New"; OpenOrNew(in, false); break;
      case fuzz::kInsert: action = "Insert"; Insert(in); break;
      case fuzz::kSave: action = "Save"; Save(in, false); break;
      case fuzz::kSaveAs: action = "Save As"; Save(in, true); break;
      case fuzz::kUndo: action = "Undo"; UndoOrRedo(true); break;
      case fuzz::kRedo: action = "Redo"; UndoOrRedo(false); break;
      case fuzz::kDelete: action = "Delete"; StepCommand(Command::Delete); break;
      case fuzz::kCut: action = "Cut"; StepCommand(Command::Cut); break;
      case fuzz::kCopy: action = "Copy"; StepCommand(Command::Copy); break;
      case fuzz::kPaste: {
        action = "Paste";
        const uint8_t at = in.Byte() % 8;
        ArmPendingInput(at, in.Byte());
        StepCommand(Command::Paste);
        DisarmPendingInput();
        break;
      }
      case fuzz::kMoveUp: action = "Move Up"; StepCommand(Command::MoveUp); break;
      case fuzz::kMoveDown: action = "Move Down"; StepCommand(Command::MoveDown); break;
      case fuzz::kGrayscale: {
        action = "Grayscale";
        const uint8_t at = in.Byte() % 8;
        ArmPendingInput(at, in.Byte());
        StepCommand(Command::Grayscale);
        DisarmPendingInput();
        break;
      }
      case fuzz::kSelectFrame: action = "select a frame"; SelectFrame(in); break;
      case fuzz::kDelay: {
        action = "delay";
        const auto typed = TypedNumber(in.Byte());
        PageEdit("delay", [&] { pages->SetDelay(typed); });
        break;
      }
      case fuzz::kDisposal: {
        action = "disposal";
        const int item = in.Byte() % 5;
        PageEdit("", [&] { pages->SetDisposal(item); });
        break;
      }
      case fuzz::kOrigin: {
        action = "origin";
        const uint8_t which = in.Byte() % 3;
        const auto left = which != 1 ? TypedNumber(in.Byte()) : std::nullopt;
        const auto top = which != 0 ? TypedNumber(in.Byte()) : std::nullopt;
        // A box whose text is not a number counts as not edited: the keys
        // are those of the boxes that give a value.
        const char* key = left && top ? "origin" : left ? "left" : "top";
        PageEdit(key, [&] { pages->SetOrigin(left, top); });
        break;
      }
      case fuzz::kTransparency: {
        action = "transparency";
        const bool on = in.Byte() % 2;
        PageEdit("", [&] { pages->SetTransparency(on); });
        break;
      }
      case fuzz::kTransparentColor: {
        action = "transparent colour";
        picker.entry = int(in.Byte()) - 1;
        PageEdit("", [&] { pages->ChooseTransparentColor(); });
        break;
      }
      case fuzz::kComment: {
        action = "comment";
        const StringList lines = Lines(in.Byte());
        if (PagesShown()) PageEdit("comment", [&] { pages->SetComment(lines); });
        break;
      }
      case fuzz::kFrameComment: {
        action = "frame comment";
        const StringList lines = Lines(in.Byte());
        // Typed with no frame to write to: the document is marked modified.
        if (Doc().FrameIndex() < 0) model.marked = true;
        PageEdit("frame comment", [&] { pages->SetFrameComment(lines); });
        break;
      }
      case fuzz::kRepeats: {
        action = "repeats";
        const uint8_t boxes = in.Byte();
        const auto count = TypedNumber(in.Byte());
        const bool typed = boxes & 4;
        if (PagesShown())
          PageEdit(typed ? "repeats" : "", [&] { pages->SetRepeats(boxes & 1, boxes & 2, count, typed); });
        break;
      }
      case fuzz::kBackground: {
        action = "background";
        picker.entry = int(in.Byte()) - 1;
        if (PagesShown()) PageEdit("", [&] { pages->ChooseBackground(); });
        break;
      }
      case fuzz::kCloseStep: action = "the focus moves"; commands->CloseStep(); model.openKey.clear(); break;
      case fuzz::kKeepFramesLook: action = "keep frames' look"; commands->SetKeepFramesLook(in.Byte() % 2); break;
      case fuzz::kUndoBudget: {
        action = "undo budget";
        static const size_t kBudgets[] = {UndoHistory::kDefaultBudget, 1, 4096, 65536};
        const size_t budget = kBudgets[in.Byte() % 4];
        if (budget != UndoHistory::kDefaultBudget) model.budgetLowered = true;
        commands->SetUndoBudget(budget);
        break;
      }
      case fuzz::kReductionMethod:
      default: action = "reduction method"; commands->SetReductionMethod(in.Byte() % 5); break;
    }
  }

  void Act(Input& in) {
    ++actionNumber;
    compared = false;
    RunAction(in);
    if (!compared) CheckUnchanged();
    if (trace)
      std::fprintf(stderr, "%2d %-18s frames %d current %d step %zu of %zu modified %d errors %zu\n", actionNumber,
                   action, Doc().Count(), Doc().FrameIndex(), model.position, model.states.size() - 1,
                   model.Modified(), dialogs.errors.size());
    CheckRanges();
    CheckHistory();
  }

  // Every step undone gives back the document as it was opened, and every
  // step redone the last state: the end of the history, reached first by
  // redoing what the input left undone.
  void UndoAndRedoAll() {
    action = "redo to the end";
    while (model.position + 1 < model.states.size()) {
      UndoOrRedo(false);
      CheckHistory();
    }
    const ModelState last = Now();
    action = "undo all";
    // With nothing to undo, the current frame is the one last selected.
    const bool steps = model.position > 0;
    while (model.position > 0) {
      UndoOrRedo(true);
      CheckHistory();
    }
    CheckDocumentIs(model.states.front(), steps, "everything undone");
    action = "redo all";
    while (model.position + 1 < model.states.size()) {
      UndoOrRedo(false);
      CheckHistory();
    }
    CheckDocumentIs(last, true, "everything redone");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterCoreFormats();
    return true;
  }();
  (void)registered;
  (void)fuzz::kFuzzLimitsSet;
  static const ReductionMethod startMethod = DefaultReductionMethod;
  static const fuzz::CommandFixtures fixtures;
  // The reduction method is the process's: every input starts from the same.
  DefaultReductionMethod = startMethod;
  std::filesystem::remove(fixtures.SavedPath(0));

  Input in(data, size);
  Run run(fixtures);
  for (int i = 0; i < kMaxActions && !in.Done(); ++i) run.Act(in);
  run.UndoAndRedoAll();
  return 0;
}

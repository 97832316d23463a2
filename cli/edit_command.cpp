// lorvane-cli edit: operations applied in order to one GIF, or to many in
// parallel, through the editor's command layer. A file is written only when
// every operation on it succeeded, and atomically, so OUT may be IN.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "edit_operations.h"
#include "headless_editor.h"
#include "model/gif_image.h"
#include "picture_loading.h"
#include "platform/atomic_file.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace lorvane::cli {
namespace {

namespace fs = std::filesystem;

struct FileResult {
  std::string error;  // "IN: OPERATION: message"; empty when the file was written
  int frames = 0;
};

// "IN: " and the message: every line about a file starts with its name,
// also when the message names it again.
std::string AboutFile(const std::string& in, const std::string& message) {
  std::string text = in;
  text += ": ";
  text += message;
  return text;
}

std::string AboutOperation(const std::string& in, const std::string& operation, const std::string& message) {
  std::string text = operation;
  text += ": ";
  text += message;
  return AboutFile(in, text);
}

FileResult EditFile(const EditPlan& plan, const std::string& in, const std::string& out) {
  FileResult result;
  HeadlessEditor editor;
  DocumentCommands& commands = editor.commands;
  commands.SetKeepFramesLook(!plan.raw);
  GIFImage& image = commands.Document();
  // Read as it is: a property edit decodes no frame (the layer's Open would
  // decode them all for the thumbnails). The document as read is the saved
  // state.
  try {
    image.LoadFromFile(in);
  } catch (const std::exception& e) {
    result.error = AboutFile(in, e.what());
    return result;
  }
  commands.SetDocumentModified(false);
  if (image.Count() == 0) {
    result.error = AboutFile(in, "the file holds no image");
    return result;
  }
  for (const EditOperation& operation : plan.operations) {
    try {
      ApplyOperation(editor, operation);
    } catch (const std::exception& e) {
      result.error = AboutOperation(in, operation.text, e.what());
      return result;
    }
  }
  try {
    if (image.Count() == 0) throw std::runtime_error("no frame is left to write");
    if (plan.optimize) {
      // The layer saves plainly; the smaller file is written as resave
      // --optimize writes it, as atomically.
      MemoryStream data;
      image.SaveToStream(data, SaveOptions{true});
      SaveFileAtomically(out, [&](Stream& file) { file.WriteBuffer(data.Memory(), data.Length()); });
      commands.SetDocumentModified(false);
    } else {
      editor.dialogs.savePath = out;
      commands.SaveAs();
      if (commands.FileName() != out) throw std::runtime_error("nothing was written");
    }
  } catch (const std::exception& e) {
    std::string operation = "writing ";
    operation += out;
    result.error = AboutOperation(in, operation, e.what());
    return result;
  }
  result.frames = image.Count();
  return result;
}

int EditBatch(const EditPlan& plan) {
  const fs::path folder = *plan.batchFolder;
  // Two inputs of one name would overwrite each other's result.
  std::map<std::string, std::string> names;
  for (const std::string& file : plan.files) {
    const std::string name = fs::path(file).filename().string();
    auto [at, added] = names.emplace(name, file);
    if (!added) {
      std::string message = "--batch: ";
      message += at->second;
      message += " and ";
      message += file;
      message += " would both be written to ";
      message += (folder / name).string();
      throw UsageError(message);
    }
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (!fs::is_directory(folder)) {
    std::string message = "--batch: cannot make the folder ";
    message += folder.string();
    if (error) {
      message += ": ";
      message += error.message();
    }
    throw std::runtime_error(message);
  }
  // Pictures to insert are loaded once here first: a loader that needs the
  // desktop's application object gets it on the main thread.
  for (const EditOperation& operation : plan.operations)
    if (operation.kind == EditOperation::Kind::Insert)
      for (const std::string& path : operation.paths) {
        try {
          LoadPicture(path);
        } catch (const std::exception&) {
          // Reported for every file that needs it.
        }
      }

  const size_t count = plan.files.size();
  std::vector<std::string> failures(count);
  std::atomic<size_t> next{0};
  std::mutex output;
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      const std::string& in = plan.files[i];
      const std::string out = (folder / fs::path(in).filename()).string();
      const FileResult result = EditFile(plan, in, out);
      std::lock_guard<std::mutex> lock(output);
      if (result.error.empty()) {
        std::printf("%s: %d frames\n", out.c_str(), result.frames);
        std::fflush(stdout);
      } else {
        failures[i] = result.error;
        std::fprintf(stderr, "lorvane-cli: %s\n", result.error.c_str());
      }
    }
  };
  const size_t threads = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();

  std::string failed;
  size_t failedCount = 0;
  for (size_t i = 0; i < count; ++i) {
    if (failures[i].empty()) continue;
    if (failedCount++) failed += ", ";
    failed += plan.files[i];
  }
  if (failedCount == 0) {
    std::printf("%zu of %zu files written to %s\n", count, count, folder.c_str());
    return 0;
  }
  std::fprintf(stderr, "lorvane-cli: %zu of %zu files failed, nothing written for them: %s\n", failedCount, count,
               failed.c_str());
  return 1;
}

}  // namespace

int Edit(const std::vector<std::string>& args) {
  const EditPlan plan = ParseEditArguments(args);
  if (plan.batchFolder) return EditBatch(plan);
  const FileResult result = EditFile(plan, plan.files[0], plan.files[1]);
  if (!result.error.empty()) {
    std::fprintf(stderr, "lorvane-cli: %s\n", result.error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace lorvane::cli

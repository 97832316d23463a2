// The exception classes the platform raises. Every failure of the core is one
// of these, carrying its message text; EAbort is the silent one the editor
// raises to cancel and never shows.
#pragma once

#include <stdexcept>
#include <string>

namespace lorvane {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  const char* what() const noexcept override { return message_.c_str(); }
  std::string Message() const { return message_; }
  // Puts context in front of the message (the file it is about, say) while
  // the exception keeps its class on its way up.
  void PrefixMessage(const std::string& prefix) { message_ = prefix + message_; }

 private:
  std::string message_;
};

// Silent cancel: caught only where cancelling is expected, never reported.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  explicit EAbort(const std::string& message) : Exception(message) {}
};

class EInvalidGraphicOperation : public Exception {
  using Exception::Exception;
};

class EInvalidGraphic : public Exception {
  using Exception::Exception;
};

class EStreamError : public Exception {
  using Exception::Exception;
};

class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
  explicit EReadError(const std::string& message) : EStreamError(message) {}
};

class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
  explicit EWriteError(const std::string& message) : EStreamError(message) {}
};

class EFOpenError : public EStreamError {
  using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
  using EStreamError::EStreamError;
};

class EListError : public Exception {
  using Exception::Exception;
};

class EConvertError : public Exception {
  using Exception::Exception;
};

class ELibraryError : public Exception {
  using Exception::Exception;
};

// printf-style formatting of message texts.
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// "List index out of bounds (%d)".
[[noreturn]] void RaiseListIndexError(long index);

}  // namespace lorvane

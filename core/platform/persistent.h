// Object and Persistent: the root classes and the Assign/AssignTo protocol.
// Assign(Source) asks the source to assign itself to the target when the
// target does not handle it; a pair that nobody handles fails with
// "Cannot assign a %s to a %s".
#pragma once

namespace lorvane {

class Object {
 public:
  virtual ~Object() = default;
  // The class name used in messages, in the platform's "TName" form.
  virtual const char* ClassName() const { return "TObject"; }
};

class Persistent : public Object {
 public:
  const char* ClassName() const override { return "TPersistent"; }

  // Copies Source into this object. The base asks Source->AssignTo(this);
  // no source fails with the conversion error naming "nil".
  virtual void Assign(Persistent* source);

  // Called by Assign of a target that cannot take this object. The base fails
  // with the conversion error.
  virtual void AssignTo(Persistent* dest);

 protected:
  // Raises EConvertError "Cannot assign a <source> to a <this>".
  [[noreturn]] void AssignError(Persistent* source);
};

}  // namespace lorvane

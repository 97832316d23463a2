/*
 * Implements the Assign and AssignTo handshake: Assign hands a non-null source to that source's
 * AssignTo, and the base AssignTo refuses by raising the target's conversion error.
 */
#include "platform/persistent.h"

#include "platform/exceptions.h"

namespace lorvane {

void Persistent::Assign(Persistent* source) {
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void Persistent::AssignTo(Persistent* dest) { dest->AssignError(this); }

void Persistent::AssignError(Persistent* source) {
  const char* sourceName = source ? source->ClassName() : "nil";
  throw EConvertError(Format("Cannot assign a %s to a %s", sourceName, ClassName()));
}

}  // namespace lorvane

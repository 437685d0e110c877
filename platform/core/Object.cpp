// Default assignment: ask the source, and raise the conversion error when nobody accepts.
#include "platform/core/Object.h"

#include "platform/core/Exceptions.h"

void TPersistent::Assign(const TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    const std::string sourceName = source != nullptr ? source->ClassName() : "nil";
    throw EConvertError(FormatMessage(PlatformMessages::kAssignError, sourceName, ClassName()));
}

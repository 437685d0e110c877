// The root object and the persistent base with Assign/AssignTo.
#pragma once

#include <string>

/// Root of the class tree: virtual destructor, no copying (objects have identity).
class TObject {
  public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    /// The class name, used in the conversion error's message.
    [[nodiscard]] virtual std::string ClassName() const { return "TObject"; }
};

/// An object that can copy its state from another through Assign.
class TPersistent : public TObject {
  public:
    /// Copies source into this object. The base asks source->AssignTo(this); nullptr is "none".
    /// Throws EConvertError when neither side accepts the other.
    virtual void Assign(const TPersistent* source);

    [[nodiscard]] std::string ClassName() const override { return "TPersistent"; }

  protected:
    /// Copies this object into dest; the base raises EConvertError.
    virtual void AssignTo(TPersistent* dest) const;

    /// Raises the conversion error for source (or "nil") assigned to this object.
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

// Assign falls back to the source's AssignTo and raises the conversion error when nobody accepts.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"
#include "tests/support/ExpectThrowMsg.h"

namespace {

// Assigns between two small classes: TValue copies its number in AssignTo, while TPlain overrides
// only its name. Assign is called on the target, but the source does the copying, so the target's
// class need not know the source's.
class TPlain : public TPersistent {
  public:
    [[nodiscard]] std::string ClassName() const override { return "TPlain"; }
};

class TValue : public TPersistent {
  public:
    int Value = 0;
    [[nodiscard]] std::string ClassName() const override { return "TValue"; }

  protected:
    void AssignTo(TPersistent* dest) const override {
        if (auto* value = dynamic_cast<TValue*>(dest)) {
            value->Value = Value;
            return;
        }
        // A target of another class has to reach the base version, which raises the conversion
        // error; returning here would hide the failed assignment.
        TPersistent::AssignTo(dest);
    }
};

}  // namespace

TEST(PersistentTest, AssignAsksTheSource) {
    TValue a;
    a.Value = 7;
    TValue b;
    b.Assign(&a);
    EXPECT_EQ(b.Value, 7);
}

TEST(PersistentTest, UnacceptedAssignRaisesConversionError) {
    TPlain plain;
    TValue value;
    EXPECT_THROW_MSG(plain.Assign(&value), EConvertError,
                     "TValue kann nicht zu TPlain zugewiesen werden");
    EXPECT_THROW_MSG(plain.Assign(nullptr), EConvertError,
                     "nil kann nicht zu TPlain zugewiesen werden");
}

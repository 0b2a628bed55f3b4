// TValue conversions.
#include "platform/rtl/Values.h"

namespace {
// Declared noreturn so that the As* readers can end in this call without a return value after it.
[[noreturn]] void InvalidCast() {
    throw EConvertError(u"Invalid class typecast");
}
} // namespace

bool TValue::AsBoolean() const {
    if (auto* v = std::get_if<bool>(&FValue)) return *v;
    InvalidCast();
}

int64_t TValue::AsInt64() const {
    if (auto* v = std::get_if<int64_t>(&FValue)) return *v;
    InvalidCast();
}

// An integer is accepted too and widened; double holds whole numbers exactly up to 2^53. The other
// readers take just their own kind.
double TValue::AsExtended() const {
    if (auto* v = std::get_if<double>(&FValue)) return *v;
    if (auto* v = std::get_if<int64_t>(&FValue)) return double(*v);
    InvalidCast();
}

String TValue::AsString() const {
    if (auto* v = std::get_if<String>(&FValue)) return *v;
    InvalidCast();
}

// An empty value reads as a null object instead of raising.
TObject* TValue::AsObject() const {
    if (IsEmpty()) return nullptr;
    if (auto* v = std::get_if<TObject*>(&FValue)) return *v;
    InvalidCast();
}

String TValue::ToString() const {
    // The case numbers are positions in the declaration of FValue's variant, so reordering its
    // alternatives means renumbering here.
    switch (FValue.index()) {
    case 0:
        return u"(empty)";
    case 1:
        return std::get<bool>(FValue) ? u"True" : u"False";
    case 2:
        return IntToStr(std::get<int64_t>(FValue));
    case 3:
        return FloatToStr(std::get<double>(FValue));
    case 4:
        return std::get<String>(FValue);
    default: {
        TObject* o = std::get<TObject*>(FValue);
        if (!o) return u"(empty)";
        return u"(" + o->ClassName() + u" @ " + IntToHex(uint64_t(uintptr_t(o)), 8) + u")";
    }
    }
}

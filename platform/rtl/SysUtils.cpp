// The root object, exceptions and format settings of the runtime layer; the rest of SysUtils.h lives in
// SysUtilsText.cpp, SysUtilsNumbers.cpp and SysUtilsFiles.cpp.
#include "platform/rtl/SysUtils.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <typeinfo>

// ---------------------------------------------------------------- root object

String ClassNameOf(const std::type_info& type) {
    // The demangler allocates its result with malloc, hence std::free as the deleter. If it fails,
    // the raw type name is used.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // Template arguments and namespaces are not part of the class library's names.
    if (auto lt = name.find('<'); lt != std::string::npos) name.erase(lt);
    // Runs after the cut at '<', so a "::" inside the template arguments can't be mistaken for the
    // class's own: "a::TList<b::TItem>" becomes "a::TList", then "TList".
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return StrFromAscii(name);
}

String TObject::ClassName() const {
    // On a polymorphic object typeid gives the dynamic type, so derived classes needn't override
    // this.
    return ClassNameOf(typeid(*this));
}

// ---------------------------------------------------------------- exceptions

Exception::Exception(const String& msg)
    : FMessage(msg), FWhat(UTF8Encode(msg)), FRaiseAddress(__builtin_extract_return_addr(__builtin_return_address(0))) {
}

// For derived constructors, which pass on their own caller's address; taken here, it would point
// into the derived constructor.
Exception::Exception(const String& msg, const void* raiseAddress)
    : FMessage(msg), FWhat(UTF8Encode(msg)), FRaiseAddress(raiseAddress) {}

void Exception::SetMessage(const String& msg) {
    FMessage = msg;
    // Kept in step with FMessage, because what() hands out a pointer into this text; pointers
    // obtained earlier end here.
    FWhat = UTF8Encode(msg);
}

String SysErrorMessage(int errorCode) {
    char buf[256];
    // This form of strerror_r may answer a fixed text and leave buf unused, so only the returned
    // pointer counts.
    const char* text = strerror_r(errorCode, buf, sizeof buf);
    return UTF8Decode(text);
}

void RaiseLastOSError() {
    // errno is copied into the argument first, before formatting can change it.
    RaiseLastOSError(errno);
}

void RaiseLastOSError(int errorCode) {
    throw EOSError(Format(RtlConsts::SOSError, {errorCode, SysErrorMessage(errorCode)}), errorCode);
}

// ---------------------------------------------------------------- format settings

TFormatSettings FormatSettings;

TFormatSettings TFormatSettings::Invariant() {
    // Starts from the en-US defaults; separators, names and whatever isn't set below stay as they
    // are there.
    TFormatSettings fs;
    fs.ShortDateFormat = u"MM/dd/yyyy";
    fs.LongDateFormat = u"dddd, dd MMMMM yyyy HH:mm:ss";
    fs.ShortTimeFormat = u"HH:mm";
    fs.LongTimeFormat = u"HH:mm:ss";
    fs.CurrencyString = u"\u00A4";
    return fs;
}

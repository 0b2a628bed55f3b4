// Feeds arbitrary bytes, as the conference server's meta data, data and settings documents, to the client
// settings and to typed settings over an in-memory file; nothing may crash, hang or escape but the reader's
// own failure from the settings document.
#include <cstddef>
#include <cstdint>

#include "common/Shared.ClientSettings.h"
#include "common/Shared.XMLFile.h"

namespace {

// Holds four typed settings with defaults of different kinds (4, true, an empty string and 0), so
// a single load can exercise the integer, boolean, string and cardinal readers.
class TFuzzSettings : public IvxXMLSettingProperties {
  public:
    explicit TFuzzSettings(TvxXMLFileEx* lFile)
        : Frames(lFile, 4, u"ShareLiveFrames", false, false, false, true, true),
          Sound(lFile, true, u"NotifySoundChat", false, false, false, true, true),
          Language(lFile, u"", u"Language", false, false, false, true, true),
          Colour(lFile, 0, u"HX.ChatFontColorRGB", false, false, false, true, true, suFont) {}
    // The entries point into this object, so the list is valid only while the object lives. The
    // entries need writable properties although the method is const, hence the cast; the object
    // itself must therefore not be declared const.
    std::vector<TvxXMLSettingProperty> GetSettingProperties() const override {
        auto* self = const_cast<TFuzzSettings*>(this);
        return {{u"ShareLiveFrames", &self->Frames, &FMark},
                {u"NotifySoundChat", &self->Sound, &FMark},
                {u"Language", &self->Language, &FMark},
                {u"Colour", &self->Colour, &FMark}};
    }
    TvxXMLInteger Frames;
    TvxXMLBoolean Sound;
    TvxXMLString Language;
    TvxXMLCardinal Colour;

  private:
    AdminDocAttribute FMark{u""};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TBytes xml = data ? TBytes(data, data + size) : TBytes();
    TClientSettings settings;
    settings.SetMetaData(xml);
    settings.Overlay(xml, soProduct, false);
    settings.Overlay(xml, soMeeting, false);
    TClientSettings copy;
    copy.Overlay(settings, false);
    (void)copy.IsDifferent(&settings);
    const TBytes out = settings.ToXml();

    // Document, file and typed settings are declared in this order because each is built on a
    // pointer to the one before; destruction runs in reverse.
    TvxXmlDocumentEx document(u"settings_XML");
    TvxXMLFileEx file(&document);
    file.SetSaveOnFree(false);
    file.SetDN(u"DEFAULT");
    file.SetListNodeName(u"accounts");
    file.SetIndexNodeName(u"account");
    file.SetIndexAttributeName(u"DN");
    TFuzzSettings typed(&file);
    // The second round reads what TClientSettings wrote, over whatever the first round left. The
    // try sits inside the loop so that a refused input does not skip that round; an exception of
    // another type escapes and ends the run.
    for (const TBytes* text : {&xml, &out}) {
        try {
            LoadXmlDataFromXml(UTF8BytesToString(*text), typed);
        } catch (const EInvalidOperation&) {
        }
    }
    (void)typed.Frames.GetValue();
    (void)typed.Sound.GetValue();
    (void)typed.Language.GetValue();
    (void)typed.Colour.GetValue();
    return 0;
}

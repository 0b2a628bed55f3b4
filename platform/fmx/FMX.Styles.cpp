// The style file reader, style books and the application's style.
//
// A book keeps each style as a tree of descriptions (class, name, properties); a lookup builds a fresh
// object tree from it, so controls never share style objects and a style file is read only once.
#include "platform/fmx/FMX.Styles.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.DefaultStyle.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Properties.h"
#include "platform/fmx/FMX.StdCtrls.h"

namespace {

// A style file is a small text; anything larger is not one.
constexpr size_t cMaxStyleFileSize = 8 * 1024 * 1024;
// Deeper nesting than any look needs; bounds the recursion of building a style.
constexpr int cMaxDepth = 32;
// Has to be the first line of a style text that is neither blank nor a comment, and is compared
// exactly, case included. Two messages in Parse spell it out as well and must change with it.
constexpr char cFormatLine[] = "vxstyle 1";

// Reg, RegisterFmxClass and both lookups lower the case of the name, so class names in style files
// may be written in any case. A key stored otherwise would not be found.
struct TClassRegistry {
    std::map<String, std::function<TFmxObject*()>> Factories; // by lower-case class name
};

// The object is created without an owner, so whoever calls the factory has to delete it or give it
// a parent.
template <class T> void Reg(TClassRegistry& r, const char16_t* n) {
    r.Factories[LowerCase(n)] = [] { return new T(nullptr); };
}

// Filled on first use, so RegisterFmxClass also works from the static initialisers of other files.
// A style may name only the classes registered here or through that function.
TClassRegistry& Classes() {
    static TClassRegistry r = [] {
        TClassRegistry c;
        Reg<TControl>(c, u"TControl");
        Reg<TLayout>(c, u"TLayout");
        Reg<TFlowLayout>(c, u"TFlowLayout");
        Reg<TRectangle>(c, u"TRectangle");
        Reg<TRoundRect>(c, u"TRoundRect");
        Reg<TEllipse>(c, u"TEllipse");
        Reg<TCircle>(c, u"TCircle");
        Reg<TLine>(c, u"TLine");
        Reg<TPath>(c, u"TPath");
        Reg<TCalloutRectangle>(c, u"TCalloutRectangle");
        Reg<TText>(c, u"TText");
        Reg<TImage>(c, u"TImage");
        // Rows of multi-select lists and trees carry their check box in their style.
        Reg<TCheckBox>(c, u"TCheckBox");
        Reg<TPaintBox>(c, u"TPaintBox");
        Reg<TFloatAnimation>(c, u"TFloatAnimation");
        Reg<TColorAnimation>(c, u"TColorAnimation");
        Reg<TBitmapListAnimation>(c, u"TBitmapListAnimation");
        Reg<TShadowEffect>(c, u"TShadowEffect");
        Reg<TColorKeyEffect>(c, u"TColorKeyEffect");
        return c;
    }();
    return r;
}

// A plain value: copying a node copies its whole subtree, which aliases and Merge rely on, while
// the pictures are shared between the copies.
struct TNode {
    String ClassName;
    String Name;
    std::vector<std::pair<String, String>> Properties;
    std::vector<TNode> Children;
    // Kept for Check, which runs after the whole text has been parsed and still has to name the
    // line at fault.
    int Line = 0;
    // Pictures named by the properties, read once when the file is loaded (key, picture).
    std::vector<std::pair<String, std::shared_ptr<const TBitmap>>> Pictures;
};

// These properties are loaded once by Check and then set from memory by ApplyPicture. A new
// picture property needs its place in all three functions, or Build would go through its text for
// each object.
bool IsPictureKey(const String& AKey) {
    return SameText(AKey, u"Bitmap") || SameText(AKey, u"Bitmap2x") || SameText(AKey, u"AnimationBitmap");
}

void ApplyPicture(TFmxObject& AObject, const String& AKey, const TBitmap& APicture) {
    // An image keeps one picture per scale: Bitmap2x goes in at 2, any other key at 1. Objects
    // that are neither an image nor a bitmap list animation are left as they are.
    if (auto* image = dynamic_cast<TImage*>(&AObject))
        image->GetMultiResBitmap().Add(SameText(AKey, u"Bitmap2x") ? 2.0f : 1.0f, APicture);
    else if (auto* a = dynamic_cast<TBitmapListAnimation*>(&AObject))
        a->AnimationBitmap = APicture;
}

// One line split into words; quoted values keep their spaces.
bool SplitLine(const String& ALine, std::vector<String>& AWords, String& AError) {
    // Parse hands in the same vector for every line, so the words of the line before must go.
    AWords.clear();
    size_t i = 0;
    while (i < ALine.size()) {
        while (i < ALine.size() && ALine[i] <= u' ')
            ++i;
        if (i >= ALine.size()) break;
        String w;
        // A quote may open inside a word, so Text="a b" becomes the single word Text=a b. An empty
        // pair of quotes adds nothing but still yields a word.
        while (i < ALine.size() && ALine[i] > u' ') {
            if (ALine[i] == u'"') {
                ++i;
                bool closed = false;
                while (i < ALine.size()) {
                    // Inside quotes a backslash takes the next character as it is, which is how a
                    // quote gets into a value. Outside quotes it is an ordinary character.
                    if (ALine[i] == u'\\' && i + 1 < ALine.size()) {
                        w += ALine[i + 1];
                        i += 2;
                    } else if (ALine[i] == u'"') {
                        ++i;
                        closed = true;
                        break;
                    } else {
                        w += ALine[i++];
                    }
                }
                if (!closed) return AError = u"unclosed quote", false;
            } else {
                w += ALine[i++];
            }
        }
        AWords.push_back(w);
    }
    return true;
}

bool Parse(const String& AText, std::vector<TNode>& ARoots, String& AError) {
    // The pointers lead into vectors that grow. They stay valid because a node is popped before a
    // sibling is added to its vector, and the stack is empty whenever a new root is added below.
    std::vector<std::pair<int, TNode*>> stack; // indentation and node of each open level
    int lineNo = 0;
    bool sawFormat = false;
    size_t pos = 0;
    std::vector<String> words;
    // The comparison includes the end, so a last line without a line break is read too. After it,
    // pos is one beyond the size and the loop ends.
    while (pos <= AText.size()) {
        size_t end = AText.find(u'\n', pos);
        if (end == String::npos) end = AText.size();
        String line = AText.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Accepts files with Windows line ends.
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        int indent = 0;
        while (size_t(indent) < line.size() && line[size_t(indent)] == u' ')
            ++indent;
        const String body = Trim(line);
        if (body.empty() || body[0] == u'#') continue;
        // Returns false so that a caller can report the error and leave in one statement.
        auto fail = [&](const String& why) {
            AError = u"line " + IntToStr(lineNo) + u": " + why;
            return false;
        };
        if (!sawFormat) {
            if (UTF8Encode(body) != cFormatLine) return fail(u"not a style file (no \"vxstyle 1\" line)");
            sawFormat = true;
            continue;
        }
        // Refuses a tab only where it belongs to the indentation. With two spaces and then a tab,
        // indent is 2 and the tab is at 2, which is below 3. Tabs further on merely separate
        // words.
        if (line.find(u'\t') != String::npos && line.find(u'\t') < size_t(indent) + 1)
            return fail(u"tabs do not indent; use spaces");
        String error;
        if (!SplitLine(body, words, error)) return fail(error);
        // "alias <name> <style>": another name for a style above, at the top only.
        if (SameText(words[0], u"alias")) {
            if (indent != 0 || words.size() != 3) return fail(u"an alias is \"alias <name> <style>\" at the top");
            const auto same = [&](const TNode& n) { return SameText(n.Name, words[2]); };
            const auto it = std::find_if(ARoots.begin(), ARoots.end(), same);
            if (it == ARoots.end()) return fail(u"alias of an unknown style " + words[2]);
            // Copied out first, because adding to ARoots may move the element the iterator refers
            // to. The style is complete by now, since an alias stands at the top level.
            TNode copy = *it;
            copy.Name = words[1];
            ARoots.push_back(std::move(copy));
            // Adding the alias may have moved the roots that the stack points to. An indented line
            // after an alias therefore starts a new style and does not become its child.
            stack.clear();
            continue;
        }
        TNode node;
        node.Line = lineNo;
        node.ClassName = words[0];
        // Check uses the object it creates without testing for null, and relies on unknown classes
        // being refused here.
        if (!Classes().Factories.count(LowerCase(node.ClassName))) return fail(u"unknown class " + node.ClassName);
        for (size_t w = 1; w < words.size(); ++w) {
            // Split at the first equals sign, so a value may contain more of them. The quotes are
            // already gone at this point.
            const size_t eq = words[w].find(u'=');
            if (eq == String::npos) {
                if (w != 1) return fail(u"a name comes right after the class: " + words[w]);
                node.Name = words[w];
            } else {
                if (eq == 0) return fail(u"a value without a property name");
                node.Properties.emplace_back(words[w].substr(0, eq), words[w].substr(eq + 1));
            }
        }
        // Closes all levels at least as deep as this line. After indents 0, 2 and 4, a line at 2
        // closes the last two and becomes a child of the first.
        while (!stack.empty() && stack.back().first >= indent)
            stack.pop_back();
        if (stack.empty()) {
            if (node.Name.empty()) return fail(u"a style at the top needs a name");
            ARoots.push_back(std::move(node));
            stack.emplace_back(indent, &ARoots.back());
        } else {
            // The stack holds the ancestors of this node, so at most 32 levels are accepted. Check
            // and Build recurse once per level.
            if (int(stack.size()) >= cMaxDepth) return fail(u"nested too deeply");
            stack.back().second->Children.push_back(std::move(node));
            stack.emplace_back(indent, &stack.back().second->Children.back());
        }
    }
    // Reached by an empty text or one holding only comments.
    if (!sawFormat) return AError = u"not a style file (no \"vxstyle 1\" line)", false;
    return true;
}

// Builds the object tree of a description; every property was checked when the file was read.
TFmxObject* Build(const TNode& ANode, const String& AFolder) {
    // The tree belongs to the caller. Children are handed over to their parent, so deleting the
    // root is enough.
    TFmxObject* o = CreateFmxObject(ANode.ClassName);
    if (!o) return nullptr;
    if (TControl* c = o->AsControl()) {
        // Style parts take no mouse unless the style says so: the styled control gets it.
        c->SetHitTest(false);
    }
    o->SetStyleName(ANode.Name);
    // Children first, so that an enabled animation starts on a complete tree.
    for (const TNode& child : ANode.Children)
        if (TFmxObject* co = Build(child, AFolder)) co->SetParent(o);
    // Properties come after the hit test default above, so a style can turn it on again. The error
    // is not looked at, because Check has already tried the same values.
    String error;
    for (const auto& [k, v] : ANode.Properties)
        if (!IsPictureKey(k)) SetPropertyText(*o, k, v, AFolder, error);
    for (const auto& [k, picture] : ANode.Pictures)
        ApplyPicture(*o, k, *picture);
    return o;
}

// Checks a description's properties on a throwaway object, so a bad file is refused at load time.
bool Check(TNode& ANode, const String& AFolder, String& AError) {
    // Has neither parent nor owner and is deleted on return, so whatever is to be kept must be
    // copied out of it.
    std::unique_ptr<TFmxObject> o(CreateFmxObject(ANode.ClassName));
    for (const auto& [k, v] : ANode.Properties) {
        if (IsPictureKey(k)) {
            String why;
            // This is where the picture is read, with AFolder as the base. Setting it on the
            // object also tells whether the class has such a property.
            if (!SetPropertyText(*o, k, v, AFolder, why)) {
                AError = u"line " + IntToStr(ANode.Line) + u": " + why;
                return false;
            }
            const TBitmap* loaded = nullptr;
            if (auto* image = dynamic_cast<TImage*>(o.get()))
                loaded = image->GetMultiResBitmap().ItemByScale(SameText(k, u"Bitmap2x") ? 2.0f : 1.0f);
            else if (auto* a = dynamic_cast<TBitmapListAnimation*>(o.get()))
                loaded = &a->AnimationBitmap;
            // The bitmap lives in the throwaway object and is copied before that goes. Later
            // copies of the node share this one picture.
            if (loaded) ANode.Pictures.emplace_back(k, std::make_shared<const TBitmap>(*loaded));
            continue;
        }
        String why;
        // Starting an animation here would touch a parent it does not have: only the value is checked.
        const bool animationEnabled = SameText(k, u"Enabled") && dynamic_cast<TAnimation*>(o.get());
        const bool ok =
            animationEnabled ? SameText(v, u"true") || SameText(v, u"false") : SetPropertyText(*o, k, v, AFolder, why);
        if (!ok) {
            // SetPropertyText is not called for an animation's Enabled, so no reason has been
            // filled in for that case.
            if (why.empty()) why = u"Enabled is true or false";
            AError = u"line " + IntToStr(ANode.Line) + u": " + why;
            return false;
        }
    }
    for (TNode& c : ANode.Children)
        if (!Check(c, AFolder, AError)) return false;
    return true;
}

} // namespace

// Register a class before loading a style that uses it, as Parse refuses unknown names. A name
// already taken gets the new factory. The factory must return a new object at each call: Check
// deletes what it gets, and Build gives it away.
void RegisterFmxClass(const String& AClassName, std::function<TFmxObject*()> AFactory) {
    Classes().Factories[LowerCase(AClassName)] = std::move(AFactory);
}

// Returns null for an unknown class; otherwise the caller takes over the object.
TFmxObject* CreateFmxObject(const String& AClassName) {
    const auto& f = Classes().Factories;
    const auto i = f.find(LowerCase(AClassName));
    return i == f.end() ? nullptr : i->second();
}

// ---------------------------------------------------------------- TStyleBook

struct TStyleBook::TImpl {
    std::vector<TNode> Roots;
    // Holds indices and not pointers, so a copied TImpl, as made by Merge, refers to its own
    // roots.
    std::map<String, size_t> ByName; // lower-case style name → root
    String Folder;
    // Has to run after any change to Roots. If two roots share a name, the later one is found.
    void Index() {
        ByName.clear();
        for (size_t i = 0; i < Roots.size(); ++i)
            ByName[LowerCase(Roots[i].Name)] = i;
    }
};

// Starts with an empty TImpl, so the queries below need no test for null.
TStyleBook::TStyleBook(TComponent* AOwner) : TFmxObject(AOwner), FImpl(std::make_shared<TImpl>()) {}

TStyleBook::~TStyleBook() = default;

bool TStyleBook::LoadFromFile(const String& AFileName) {
    std::ifstream in(UTF8Encode(AFileName), std::ios::binary);
    if (!in) {
        FLastError = u"cannot open " + AFileName;
        return false;
    }
    std::string bytes;
    char buf[65536];
    // The last read usually fills only part of the buffer and reports failure, yet gcount tells
    // that bytes arrived. The read after that brings none and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, size_t(in.gcount()));
        // Checked for each block, so a huge file is given up at most one block past the limit.
        if (bytes.size() > cMaxStyleFileSize) {
            FLastError = AFileName + u" is too large for a style file";
            return false;
        }
    }
    // File names inside the style are taken relative to the folder of the style file.
    if (!LoadFromText(UTF8Decode(bytes), ExtractFilePath(AFileName))) {
        FLastError = AFileName + u", " + FLastError;
        return false;
    }
    return true;
}

// Everything is parsed and checked in a new TImpl that replaces the current one only at the end.
// After a failure the book still has its earlier styles, and the reason is in FLastError.
bool TStyleBook::LoadFromText(const String& AText, const String& ABaseFolder) {
    auto impl = std::make_shared<TImpl>();
    impl->Folder = ABaseFolder;
    String error;
    if (!Parse(AText, impl->Roots, error)) {
        FLastError = error;
        return false;
    }
    for (TNode& n : impl->Roots)
        if (!Check(n, ABaseFolder, error)) {
            FLastError = error;
            return false;
        }
    impl->Index();
    FImpl = std::move(impl);
    FLastError.clear();
    return true;
}

// Style objects created earlier are trees of their own and are not affected.
void TStyleBook::Clear() {
    FImpl = std::make_shared<TImpl>();
}

bool TStyleBook::IsEmpty() const {
    return FImpl->Roots.empty();
}

bool TStyleBook::Contains(const String& AStyleName) const {
    return FImpl->ByName.count(LowerCase(AStyleName)) > 0;
}

// Names come in the order of the text, in their own spelling, aliases included.
std::vector<String> TStyleBook::GetStyleNames() const {
    std::vector<String> r;
    for (const TNode& n : FImpl->Roots)
        r.push_back(n.Name);
    return r;
}

// Each call builds a new tree, which the caller has to delete or give a parent. The result is null
// for an unknown name.
TControl* TStyleBook::CreateStyleObject(const String& AStyleName) const {
    const auto i = FImpl->ByName.find(LowerCase(AStyleName));
    if (i == FImpl->ByName.end()) return nullptr;
    TFmxObject* o = Build(FImpl->Roots[i->second], FImpl->Folder);
    // A style's root may be of a class that is no control, such as an animation. It cannot serve
    // as a look and is deleted again.
    if (o && !o->AsControl()) {
        delete o;
        return nullptr;
    }
    return o ? o->AsControl() : nullptr;
}

// A style of the other book replaces one of the same name in its place; others are added at the
// end. The work is done on a copy, so the loop stays valid even if a book is merged with itself.
void TStyleBook::Merge(const TStyleBook& AOther) {
    auto impl = std::make_shared<TImpl>(*FImpl);
    for (const TNode& n : AOther.FImpl->Roots) {
        const auto i = impl->ByName.find(LowerCase(n.Name));
        if (i != impl->ByName.end())
            impl->Roots[i->second] = n;
        else
            impl->Roots.push_back(n);
        // Renewed after each style, so a name occurring twice in the other book finds the entry
        // just added and replaces it.
        impl->Index();
    }
    FImpl = std::move(impl);
}

// ---------------------------------------------------------------- the application's style

namespace {

// Empty means that the built-in style is in use.
std::unique_ptr<TStyleBook>& Active() {
    static std::unique_ptr<TStyleBook> a;
    return a;
}

} // namespace

// Loaded on first use and kept until the program ends, so references to it stay valid. If loading
// throws, the static stays unset and the next call tries again.
const TStyleBook& TStyleManager::DefaultStyle() {
    static const TStyleBook* d = [] {
        auto* b = new TStyleBook;
        if (!b->LoadFromText(UTF8Decode(DefaultStyleText())))
            throw Exception(u"The built-in style: " + b->GetLastError());
        return b;
    }();
    return *d;
}

// The reference to a style that was set lasts only until the next SetStyle or ResetStyle, so don't
// keep it.
const TStyleBook& TStyleManager::ActiveStyle() {
    return Active() ? *Active() : DefaultStyle();
}

// A file that fails to load leaves the active style as it is. The error text goes with the
// discarded book; to show it, load a book directly and pass it to SetStyle.
bool TStyleManager::SetStyleFromFile(const String& AFileName) {
    auto b = std::make_unique<TStyleBook>();
    if (!b->LoadFromFile(AFileName)) return false;
    SetStyle(std::move(b));
    return true;
}

// Passing null has the same effect as ResetStyle. The new book must be in place before the
// controls are told to look up their styles again.
void TStyleManager::SetStyle(std::unique_ptr<TStyleBook> AStyle) {
    Active() = std::move(AStyle);
    UpdateScenes();
}

void TStyleManager::ResetStyle() {
    Active().reset();
    UpdateScenes();
}

void TStyleManager::UpdateScenes() {
    // A style may be set before there is a Screen; no forms can be listed then.
    if (!Screen) return;
    std::function<void(TFmxObject*)> visit = [&](TFmxObject* o) {
        if (auto* s = dynamic_cast<TStyledControl*>(o)) s->NeedStyleLookup();
        // The child list is fetched again at each step and walked by index, so no iterator is held
        // while visited controls react.
        for (size_t i = 0; i < o->GetChildren().size(); ++i)
            if (o->GetChildren()[i]->AsControl()) visit(o->GetChildren()[i]);
    };
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        visit(Screen->GetForm(i));
}

// A style that was set need not be complete: what it lacks comes from the built-in one. The second
// lookup is skipped when the built-in style is the active one, as it has just been asked. The
// caller takes over the object.
TControl* FindStyleObject(TStyledControl& AControl, const String& ALookup) {
    if (TControl* c = TStyleManager::ActiveStyle().CreateStyleObject(ALookup)) return c;
    if (Active()) return TStyleManager::DefaultStyle().CreateStyleObject(ALookup);
    return nullptr;
}

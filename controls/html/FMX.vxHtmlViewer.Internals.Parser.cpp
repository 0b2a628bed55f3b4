/*
 * Turns HTML source into the box tree that layout works on. TokenizeHtml makes one box per element
 * and per run of text in a single pass; BuildDocumentTree then applies the styles and runs a
 * series of corrections over the tree. Their order matters: they ask for display and white space,
 * which the cascade sets, and for words, which exist only after the blank texts have been sorted
 * out. The aim is that inline boxes and blocks no longer stand side by side under one parent and
 * that no block stays buried in an inline box. Boxes are moved and replaced in place, so indices
 * are chosen to stay valid while children change.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

// The tree corrections below recurse. The tokenizer caps the nesting of elements, and each correction adds at
// most a level or two of anonymous blocks, so their depth stays bounded whatever the source.

namespace {

// Control characters count as space too; a no-break space does not.
bool IsSpace(Char c) {
    return c <= u' ';
}

// ---------------------------------------------------------------- tokenizer

TvxSimpleCIStringDictionary ExtractTagAttributes(const String& ASource, size_t ATagStart, const String& ATag,
                                                 size_t AFrom) {
    // ATag is the text between the angle brackets, ATagStart its position in ASource, and AFrom
    // the end of the element's name within ATag.
    TvxSimpleCIStringDictionary attributes;
    const size_t n = ATag.size();
    size_t i = AFrom;
    while (i < n) {
        while (i < n && IsSpace(ATag[i]))
            ++i;
        if (i >= n) break;
        const size_t nameStart = i;
        while (i < n && !IsSpace(ATag[i]) && ATag[i] != u'=')
            ++i;
        const String name = ATag.substr(nameStart, i - nameStart);
        size_t v = i + 1;
        // Blanks and equals signs are skipped in any mix, so width=5 and width = 5 both give 5.
        while (v < n && (IsSpace(ATag[v]) || ATag[v] == u'='))
            ++v;
        String value;
        if (v >= n) {
            // A name last in the tag reads the character after the tag's ">".
            const size_t at = ATagStart + v;
            if (v == n + 1 && at < ASource.size()) value = ASource.substr(at, 1);
            i = v + 1;
        } else if (ATag[v] == u'"' || ATag[v] == u'\'') {
            // Only a quote of the same kind ends the value, so the other kind may stand inside it.
            // Without a closing quote the value runs to the end of the tag.
            size_t end = ATag.find(ATag[v], v + 1);
            if (end == String::npos) end = n;
            value = ATag.substr(v + 1, end - v - 1);
            // This may go past n, which the loop's test takes as the end of the tag.
            i = end + 2;
        } else {
            size_t end = v;
            while (end < n && !IsSpace(ATag[end]))
                ++end;
            value = ATag.substr(v, end - v);
            i = end + 1;
        }
        // Decoded after the value has been cut out, so a quote written as an entity cannot end it
        // early.
        value = HtmlDecode(value);
        // Names are stored in lower case. Of a repeated attribute the last value stays, and an
        // attribute with an empty value is left out as if it had not been written.
        if (!name.empty() && !value.empty()) attributes.AddOrSetValue(LowerCase(name), value);
    }
    return attributes;
}

// Holds the state of the pass. FCurrent is the box that new boxes go into, and FDepth is the
// number of levels from the root down to it; the two have to change together. FSource refers to
// the string that FShared owns, and text boxes are given positions in that same string.
struct TTokenizer {
    const String& FSource;
    std::shared_ptr<const String> FShared;
    TvxCssBox* FCurrent;
    int FDepth = 0;

    void AddText(size_t AStart, size_t AEnd) {
        if (AEnd <= AStart) return;
        // The parent given to the constructor takes the new box into its children, so nothing is
        // left to free here.
        auto* box = new TvxCssBox(FCurrent, nullptr);
        box->SetText(TvxSubString(FShared, static_cast<int>(AStart), static_cast<int>(AEnd - AStart)));
    }

    // The position to go on from; npos when no ">" follows (the rest is text).
    size_t ParseTagAt(size_t ALt) {
        const size_t gt = FSource.find(u'>', ALt + 1);
        if (gt == String::npos) return String::npos;
        String tag = FSource.substr(ALt + 1, gt - ALt - 1);
        // A slash at the end is dropped so that it is not read as part of a name or a value. It
        // has no other effect: a div written with one still opens an element.
        if (!tag.empty() && tag.back() == u'/') tag.pop_back();
        if (!tag.empty() && tag[0] == u'/') {
            size_t end = 1;
            while (end < tag.size() && !IsSpace(tag[end]))
                ++end;
            CloseElement(LowerCase(tag.substr(1, end - 1)));
            return gt + 1;
        }
        size_t end = 0;
        while (end < tag.size() && !IsSpace(tag[end]))
            ++end;
        const String name = LowerCase(tag.substr(0, end));
        // A blank or the closing bracket right after the opening one leaves no name. Those two
        // characters are skipped and reading goes on behind them: from "a < b > c" the texts "a "
        // and "b > c" remain.
        if (name.empty()) return ALt + 2;
        auto element = std::make_shared<TvxHtmlTag>(name, ExtractTagAttributes(FSource, ALt + 1, tag, end));
        TvxCssBox* box = TvxCssBox::CreateBox(element, FCurrent);
        // A void element, or one at the nesting limit, gets its box but does not become the
        // current one, so what follows it in the source becomes its sibling instead of its child.
        if (!IsVoidElementName(name) && FDepth < cMaxHtmlNesting) {
            FCurrent = box;
            ++FDepth;
        }
        return gt + 1;
    }

    // Closes the innermost open element of that name together with all that is open inside it:
    // with a, b and i nested, closing b goes back to a. If no open element has the name, the
    // innermost one is closed. At the root nothing is open and nothing happens.
    void CloseElement(const String& AName) {
        if (IsVoidElementName(AName) || !FCurrent->GetParentBox()) return;
        for (TvxCssBox* box = FCurrent; box; box = box->GetParentBox())
            if (box->GetHtmlTag() && SameText(box->GetHtmlTag()->GetName(), AName)) {
                SetCurrent(box->GetParentBox());
                return;
            }
        SetCurrent(FCurrent->GetParentBox());
    }

    void SetCurrent(TvxCssBox* ABox) {
        // ABox is an ancestor of the current box (or nil for the root's parent: stay at the root).
        while (FCurrent != ABox && FCurrent->GetParentBox()) {
            FCurrent = FCurrent->GetParentBox();
            --FDepth;
        }
    }
};

// ---------------------------------------------------------------- corrections

bool AllDescendantsInline(const TvxCssBox* ABox) {
    // Kept from one call to the next: the question is asked of most boxes.
    thread_local std::vector<const TvxCssBox*> pending;
    // An early return leaves entries behind, so the list has to be emptied here and not at the
    // end.
    pending.clear();
    for (const auto& child : ABox->GetBoxes())
        pending.push_back(child.get());
    while (!pending.empty()) {
        const TvxCssBox* box = pending.back();
        pending.pop_back();
        // ABox itself is not asked, only what is below it; a box without children passes.
        if (!box->IsInline()) return false;
        for (const auto& child : box->GetBoxes())
            pending.push_back(child.get());
    }
    return true;
}

bool IsAllInline(const TvxCssBox* ABox) {
    return ABox->IsInline() && AllDescendantsInline(ABox);
}

// Looks at direct children only, so a block deeper down goes unnoticed. SplitBlocksInInlines uses
// the difference between this and AllDescendantsInline to find the boxes it has to split.
bool AllChildrenInline(const TvxCssBox* ABox) {
    for (const auto& child : ABox->GetBoxes())
        if (!child->IsInline()) return false;
    return true;
}

void DropBlankTextBoxes(TvxCssBox* ABox) {
    // Children from last to first, each decided against its live neighbours: the one before it (not visited
    // yet) and the nearest later one still kept. The dropped ones go in one pass at the end, so a long list of
    // blocks with blank runs between them costs linear time.
    const auto& boxes = ABox->GetBoxes();
    // Made with the first box to drop: most boxes drop none.
    std::vector<bool> drop;
    int live = boxes.Count();
    const TvxCssBox* nextKept = nullptr;
    const bool inlineParent = ABox->IsInline();
    for (int i = boxes.Count() - 1; i >= 0; --i) {
        TvxCssBox* child = boxes[i];
        // A box without text of its own is always kept and serves as a neighbour for the blanks
        // around it; its own children are sorted out in the recursion.
        if (!child->GetText().HasText()) {
            DropBlankTextBoxes(child);
            nextKept = child;
            continue;
        }
        const TvxCssBox* previous = i > 0 ? boxes[i - 1] : nullptr;
        // A blank stays where it may separate words: between two inline neighbours, or at either
        // end of an inline parent next to an inline box. It also stays in preformatted text and
        // when it is the last child left, so a box holding nothing but blanks keeps one. Between
        // two blocks it goes.
        const bool keep = !child->GetText().IsEmptyOrWhitespace() || child->GetWhiteSpace() == TvxCssWhiteSpace::Pre ||
                          live == 1 || (previous && nextKept && previous->IsInline() && nextKept->IsInline()) ||
                          (!previous && live > 1 && inlineParent && nextKept && nextKept->IsInline()) ||
                          (!nextKept && live > 1 && inlineParent && previous && previous->IsInline());
        if (keep) {
            // Words are made only for the texts that stay. ReplaceLineBreaks counts them later, so
            // this has to have run before it.
            child->ParseToWords();
            nextKept = child;
        } else {
            if (drop.empty()) drop.resize(static_cast<size_t>(boxes.Count()), false);
            drop[static_cast<size_t>(i)] = true;
            --live;
        }
    }
    // Deleting waits until the loop is over, because the loop reads neighbours by index.
    if (live < boxes.Count()) ABox->DeleteChildren(drop);
}

// Puts an image displayed as a block into an anonymous block of its own and makes the image inline
// there.
void WrapBlockImages(TvxCssBox* ABox) {
    for (int i = ABox->GetBoxes().Count() - 1; i >= 0; --i) {
        TvxCssBox* child = ABox->GetBoxes()[i];
        if (child->GetDisplay() == TvxCssDisplay::Block && dynamic_cast<TvxCssBoxImage*>(child)) {
            // The new block takes the image's place and the image moves into it, so the number of
            // children is the same afterwards and the downward count stays right.
            TvxCssBox* block = ABox->CreateChildBlock(nullptr, child);
            child->SetParentBox(block);
            child->SetDisplay(TvxCssDisplay::Inline);
        } else {
            WrapBlockImages(child);
        }
    }
}

// Replaces each break element by a block. AFollowingBlock tells whether the position comes after a
// block, or the start of the document, with no words in between.
void ReplaceLineBreaks(TvxCssBox* ABox, bool AFollowingBlock) {
    if (ABox->IsBlock()) AFollowingBlock = true;
    for (int i = 0; i < ABox->GetBoxes().Count(); ++i) {
        TvxCssBox* child = ABox->GetBoxes()[i];
        ReplaceLineBreaks(child, AFollowingBlock);
        AFollowingBlock = child->GetWords().Count() == 0 && (AFollowingBlock || child->IsBlock());
    }
    // One pass in order: a replaced break becomes a block, which counts as one for the break after it.
    for (int i = 0; i < ABox->GetBoxes().Count(); ++i) {
        TvxCssBox* child = ABox->GetBoxes()[i];
        if (!child->IsBrElement()) {
            // The order of the two tests matters: a block that has words of its own still counts
            // as a block for the break after it.
            if (child->GetWords().Count() > 0) AFollowingBlock = false;
            if (child->IsBlock()) AFollowingBlock = true;
            continue;
        }
        TvxCssBox* block = ABox->CreateChildBlock(std::make_shared<TvxHtmlTag>(u"br"), child);
        // Only a break that follows a block gets a height and shows as an empty line. After text,
        // the first of two breaks merely ends the line and the second adds the empty one.
        if (AFollowingBlock) block->SetHeight(u"0.95em");
        // The block was put in front of the break, so taking the break out leaves the block at
        // index i and the loop goes on with the next child.
        child->SetParentBox(nullptr);
        AFollowingBlock = true;
    }
}

// Wraps runs of inline children in anonymous blocks where a box has both kinds: inline a, inline
// b, block p, inline c become a block with a and b, then p, then a block with c.
void GroupInlineRuns(TvxCssBox* ABox) {
    bool hasInline = false, hasOther = false;
    for (const auto& child : ABox->GetBoxes())
        (child->IsInline() ? hasInline : hasOther) = true;
    if (hasInline && hasOther) {
        for (int i = 0; i < ABox->GetBoxes().Count(); ++i) {
            TvxCssBox* first = ABox->GetBoxes()[i];
            if (!first->IsInline()) continue;
            TvxCssBox* block = ABox->CreateChildBlock(nullptr, first);
            // The new block has taken index i and pushed first to i + 1, so the first round of
            // this loop moves first itself.
            while (i + 1 < ABox->GetBoxes().Count() && ABox->GetBoxes()[i + 1]->IsInline()) {
                TvxCssBox* run = ABox->GetBoxes()[i + 1];
                run->SetParentBox(block);
            }
        }
    }
    // A box whose children are all inline is not entered; a block further down in it is left to
    // SplitBlocksInInlines.
    if (!AllChildrenInline(ABox))
        for (int i = 0; i < ABox->GetBoxes().Count(); ++i)
            GroupInlineRuns(ABox->GetBoxes()[i]);
}

// Makes another piece of a split element, with the same tag and the style of the source, so that a
// split b element is bold on both sides of the block.
TvxCssBox* NewBoxLike(TvxCssBox* AParent, TvxCssBox* ASource) {
    auto* box = new TvxCssBox(AParent, ASource->GetHtmlTagRef());
    box->InheritFrom(ASource, true);
    return box;
}

// The box is attached to its parent first and then put in its place among the children. Without
// ABefore it stays where the attaching put it.
void MoveBefore(TvxCssBox* ABox, TvxCssBox* AParent, TvxCssBox* ABefore) {
    ABox->SetParentBox(AParent);
    if (ABefore && ABefore != ABox) ABox->SetBeforeBox(ABefore);
}

// The child of ABox that holds the branch being split. What is split off goes right before it, which is index
// 1 for the first branch and keeps document order when deeper branches have already placed their parts.
TvxCssBox* OuterBranch(TvxCssBox* ABox, TvxCssBox* ABranch) {
    TvxCssBox* box = ABranch;
    while (box->GetParentBox() && box->GetParentBox() != ABox)
        box = box->GetParentBox();
    // The fallback needs at least two children in ABox, which both callers check first.
    return box->GetParentBox() == ABox ? box : ABox->GetBoxes()[1];
}

// Takes an inline box apart around the first block in it. Take a branch b holding x, block p and
// y: x goes into a copy of b in the left block, p goes directly into ABox, and y goes into a
// second copy of b behind p. The branch ends up empty and the caller takes it out.
void SplitInlineBranch(TvxCssBox* ABox, TvxCssBox* ABranch, TvxCssBox* ALeftBlock) {
    TvxCssBox* left = NewBoxLike(ALeftBlock, ABranch);
    bool movedLeading = false;
    while (ABranch->GetBoxes().Count() > 0 && IsAllInline(ABranch->GetBoxes()[0])) {
        ABranch->GetBoxes()[0]->SetParentBox(left);
        movedLeading = true;
    }
    TvxCssBox* split = ABranch->GetBoxes().Count() > 0 ? ABranch->GetBoxes()[0] : nullptr;
    bool reattach = split != nullptr;
    // The block lies deeper: the recursion puts the pieces of split into ABox itself, and the
    // emptied shell is then removed, so it must not be attached again or counted as a rest.
    if (split && !AllDescendantsInline(split)) {
        SplitInlineBranch(ABox, split, ALeftBlock);
        split->SetParentBox(nullptr);
        split = nullptr;
        reattach = false;
    }
    // The child split is still in the branch when it is to be attached, so it is not counted as
    // part of the rest.
    const int remaining = ABranch->GetBoxes().Count() - (reattach ? 1 : 0);
    if (remaining > 0) {
        TvxCssBox* target;
        // The branch is taken out afterwards, so its rest never goes back into the branch itself.
        if (reattach || ABox->GetBoxes().Count() < 3 || ABox->GetBoxes()[2] == ABranch) {
            target = NewBoxLike(ABox, ABranch);
            if (ABox->GetBoxes().Count() > 2) target->SetBeforeBox(OuterBranch(ABox, ABranch));
            // Has to come before the loop below, which moves whatever is still in the branch and
            // would take split along into the copy.
            if (reattach) MoveBefore(split, ABox, target);
        } else {
            target = ABox->GetBoxes()[2];
        }
        while (ABranch->GetBoxes().Count() > 0)
            ABranch->GetBoxes()[0]->SetParentBox(target);
    } else if (reattach && ABox->GetBoxes().Count() > 1) {
        MoveBefore(split, ABox, OuterBranch(ABox, ABranch));
        if (!split->IsBrElement() && (movedLeading || ALeftBlock->GetBoxes().Count() > 1) &&
            split->GetDisplay() != TvxCssDisplay::Inline)
            split->SetDisplay(TvxCssDisplay::Inline);
    } else if (reattach) {
        split->SetParentBox(ABox);
    }
}

void SplitInlineAroundBlock(TvxCssBox* ABox) {
    const auto& boxes = ABox->GetBoxes();
    // With a single child that has at most one child itself there is nothing to the left or right
    // to separate, so making that child a block is enough.
    if (boxes.Count() == 1 && boxes[0]->GetBoxes().Count() <= 1) {
        if (boxes[0]->IsInline()) boxes[0]->SetDisplay(TvxCssDisplay::Block);
    } else {
        // The left block is first made as the last child, which is why the loop below also stops
        // on reaching it; then it goes in front of the first box that was not moved.
        TvxCssBox* leftBlock = ABox->CreateChildBlock(nullptr);
        while (boxes[0] != leftBlock && IsAllInline(boxes[0]))
            boxes[0]->SetParentBox(leftBlock);
        if (boxes[0] != leftBlock) leftBlock->SetBeforeBox(boxes[0]);
        if (boxes.Count() > 1) {
            // With the left block at index 0, this is the first child that has a block somewhere
            // inside.
            TvxCssBox* branch = boxes[1];
            SplitInlineBranch(ABox, branch, leftBlock);
            branch->SetParentBox(nullptr);
        }
        if (boxes.Count() > 2) {
            // Everything behind the left block and the split-off block is gathered in one box. It
            // is put in at index 2, so the former third child is now at 3 and the loop empties
            // that index until none is left.
            TvxCssBox* rest = ABox->CreateChildBox(nullptr, boxes[2]);
            while (boxes.Count() > 3)
                boxes[3]->SetParentBox(rest);
        }
    }
    // The box now has blocks among its children and can no longer stand in a line itself.
    if (ABox->IsInline()) ABox->SetDisplay(TvxCssDisplay::Block);
}

void SplitBlocksInInlines(TvxCssBox* ABox) {
    try {
        // Goes down until it meets a box whose children are all inline but which has a block
        // deeper down; there the split is made.
        if (AllChildrenInline(ABox)) {
            if (!AllDescendantsInline(ABox)) SplitInlineAroundBlock(ABox);
        } else {
            for (int i = 0; i < ABox->GetBoxes().Count(); ++i)
                SplitBlocksInInlines(ABox->GetBoxes()[i]);
        }
    } catch (const std::exception& e) {
        // The error is caught at the box where it arose: its part of the tree stays as far as it
        // got, and the boxes beside it are still corrected. Without a container the error is
        // dropped.
        if (TvxHtmlContainer* container = ABox->GetHtmlContainer())
            container->ReportError(TvxHtmlErrorType::HtmlParsing, &e);
    }
}

} // namespace

// Takes all children out and puts the kept ones back in their order, which costs one pass however
// many go. Children beyond the end of ADelete are kept; the others are destroyed with the local
// list.
void TvxCssBox::DeleteChildren(const std::vector<bool>& ADelete) {
    std::vector<std::unique_ptr<TvxCssBox>> children = FBoxes.ExtractAll();
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i)
        kept += i >= ADelete.size() || !ADelete[i];
    FBoxes.Reserve(static_cast<int>(kept));
    for (size_t i = 0; i < children.size(); ++i)
        if (i >= ADelete.size() || !ADelete[i]) FBoxes.Add(std::move(children[i]));
}

std::unique_ptr<TvxCssBox> TokenizeHtml(const String& AHtml) {
    auto shared =
        std::make_shared<const String>(AHtml.size() > cMaxHtmlLength ? AHtml.substr(0, cMaxHtmlLength) : AHtml);
    const String& source = *shared;
    std::unique_ptr<TvxCssBox> root = TvxCssBox::CreateBlock();
    TTokenizer t{source, shared, root.get()};
    size_t pos = 0;
    while (pos < source.size()) {
        const size_t lt = source.find(u'<', pos);
        if (lt == String::npos) break;
        // A "<" that no ">" follows starts plain text to the end.
        if (source.find(u'>', lt + 1) == String::npos) break;
        // Blank runs between tags get a box too. Whether they may go depends on styles and
        // neighbours, which are not known yet.
        t.AddText(pos, lt);
        if (lt + 1 < source.size() && source[lt + 1] == u'!') {
            if (source.compare(lt + 2, 2, u"--") == 0 && lt + 3 < source.size()) {
                // The search starts behind the opening dashes, so they cannot serve as the closing
                // ones as well. If the comment is never closed, only the first two characters are
                // skipped and the rest is read as ordinary source.
                const size_t end = source.find(u"-->", lt + 4);
                pos = end == String::npos ? lt + 2 : end + 3;
            } else {
                const size_t end = source.find(u'>', lt + 2);
                pos = end == String::npos ? lt + 2 : end + 1;
            }
            continue;
        }
        pos = t.ParseTagAt(lt);
    }
    if (pos < source.size()) {
        const TvxSubString rest(shared, static_cast<int>(pos), static_cast<int>(source.size() - pos));
        // Blanks at the very end make no box. Elements still open here need no closing, because
        // their boxes are already in the tree.
        if (!rest.IsEmptyOrWhitespace()) t.AddText(pos, source.size());
    }
    return root;
}

std::unique_ptr<TvxCssBox> BuildDocumentTree(const String& AHtml, TvxHtmlContainer* AContainer,
                                             IvxCssDataPtr& ACssData) {
    std::unique_ptr<TvxCssBox> root = TokenizeHtml(AHtml);
    root->SetHtmlContainer(AContainer);
    bool privateCopy = false;
    // Has to come before the corrections, all of which decide by display or white space. The style
    // data is passed by reference.
    CascadeBox(root.get(), AContainer, ACssData, privateCopy);
    if (AContainer) ApplySelectionColors(AContainer, *ACssData);
    DropBlankTextBoxes(root.get());
    WrapBlockImages(root.get());
    // Starts with true, so a break at the very start of the document counts as following a block
    // and gets a height.
    ReplaceLineBreaks(root.get(), true);
    GroupInlineRuns(root.get());
    SplitBlocksInInlines(root.get());
    // The split can leave inline pieces beside blocks, so the runs are grouped once more.
    GroupInlineRuns(root.get());
    return root;
}

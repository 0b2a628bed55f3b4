// An edit with a list of suggestions that drops down below it (the style's "button" opens it): picking
// an item puts its text into the edit; typing the text of an item makes it the current item.
#pragma once

#include <memory>

#include "platform/fmx/FMX.Edit.h"

class TListBox;
class TPopup;
class TComboEdit;

// The drop-down's texts; objects are not kept.
class TComboEditItems : public TStrings {
  public:
    explicit TComboEditItems(TComboEdit& AOwner) : FOwner(AOwner) {}
    int GetCount() const override;
    String Get(int index) const override;
    void Put(int index, const String& s) override;
    TObject* GetObject(int) const override { return nullptr; }
    void PutObject(int, TObject*) override {}
    void Insert(int index, const String& s) override;
    void Delete(int index) override;
    void Clear() override;

  private:
    void Check(int index, int count) const;
    TComboEdit& FOwner;
};

class TComboEdit : public TCustomEdit {
  public:
    explicit TComboEdit(TComponent* AOwner = nullptr);
    ~TComboEdit() override;
    TStrings& GetItems() { return *FItems; }
    // The item whose text the edit shows (−1: none). Setting it puts that text into the edit.
    int GetItemIndex() const;
    void SetItemIndex(int v);
    // Rows the open list shows before it scrolls.
    int DropDownCount = 8;
    bool GetDroppedDown() const;
    // Opens the list below the edit (after OnPopup), or closes it when open.
    void DropDown();
    void CloseDropDown();
    TListBox* GetListBox() const { return FListBox; }
    TPopup* GetPopup() const { return FPopup; }

    TNotifyEvent OnPopup;
    TNotifyEvent OnClosePopup;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  protected:
    bool HandleKey(Word Key, TShiftState Shift) override;
    void TextChanged(bool AByUser) override;
    void SetNewScene(IScene* AScene) override;

  private:
    friend class TComboEditItems;
    void ItemsChanged();
    void PickCurrent();
    bool OnButton(float X, float Y) const;
    std::unique_ptr<TComboEditItems> FItems;
    TPopup* FPopup = nullptr;
    TListBox* FListBox = nullptr;
    bool FSyncing = false;
    // The press that closed the list (a click outside it) must not open it again.
    bool FClosedByThisPress = false;
};

// A list box whose items are a string list: every change of Items() shows in the box's rows.
#pragma once

#include <gtkmm/listbox.h>

#include "TStringList.h"

class TListBox : public Gtk::ListBox {
 public:
  TListBox();
  ~TListBox() override;
  TListBox(const TListBox&) = delete;
  TListBox& operator=(const TListBox&) = delete;

  TStringList& Items() { return FItems; }
  const TStringList& Items() const { return FItems; }

 private:
  class TItems : public TStringList {
   public:
    explicit TItems(TListBox& Owner) : FOwner(Owner) {}
    int Add(const std::string& S) override;
    void Put(int Index, const std::string& S) override;
    void Delete(int Index) override;
    void Clear() override;

   private:
    TListBox& FOwner;
  };

  TItems FItems;
};

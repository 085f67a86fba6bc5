// A window owned by another window is freed together with its owner.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <utility>

#include "Guard.h"

class TOwnerTie {
 public:
  TOwnerTie() = default;
  TOwnerTie(const TOwnerTie&) = delete;
  TOwnerTie& operator=(const TOwnerTie&) = delete;
  ~TOwnerTie() { Untie(); }

  // Free runs once when Owner's object goes, unless untied before. Free may delete the object
  // that holds this tie.
  void Tie(Gtk::Widget& Owner, std::function<void()> Free) {
    Untie();
    FOwner = G_OBJECT(Owner.gobj());
    FFree = std::move(Free);
    g_object_weak_ref(FOwner, OwnerGone, this);
  }
  void Untie() {
    if (FOwner) g_object_weak_unref(FOwner, OwnerGone, this);
    FOwner = nullptr;
    FFree = nullptr;
  }

 private:
  static void OwnerGone(gpointer Data, GObject*) {
    auto* Self = static_cast<TOwnerTie*>(Data);
    Self->FOwner = nullptr;
    auto Free = std::move(Self->FFree);
    Self->FFree = nullptr;
    if (Free) Guarded([&] { Free(); });
  }
  GObject* FOwner = nullptr;
  std::function<void()> FFree;
};

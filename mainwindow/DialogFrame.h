// The frame the small dialogs share, looked up in their layouts by name.
#pragma once

#include <gtkmm.h>

#include "WindowFactory.h"

// Gathers the boxes of a dialog's frame from its layout, so that a dialog sets them all up with
// one call. The pointers stay null until FindFrame has run, and the struct deletes none of them.
struct TDialogFrame {
  Gtk::Box* PnlTop = nullptr;
  Gtk::Box* ImgCenter = nullptr;
  Gtk::Box* ImgTopRight = nullptr;
  Gtk::Box* Image4 = nullptr;
  Gtk::Box* ImgLeft = nullptr;
  Gtk::Box* ImgRight = nullptr;
  Gtk::Box* PnlBottom = nullptr;
  Gtk::Box* ImgBottomLeft = nullptr;
  Gtk::Box* bot = nullptr;
  Gtk::Box* ImgBottomLeft2 = nullptr;

  // Each string has to equal the box's id in the layout B holds; renaming a box there means
  // changing it here too.
  void FindFrame(const Glib::RefPtr<Gtk::Builder>& B) {
    PnlTop = FindWidget<Gtk::Box>(B, "PnlTop");
    ImgCenter = FindWidget<Gtk::Box>(B, "ImgCenter");
    ImgTopRight = FindWidget<Gtk::Box>(B, "ImgTopRight");
    Image4 = FindWidget<Gtk::Box>(B, "Image4");
    ImgLeft = FindWidget<Gtk::Box>(B, "ImgLeft");
    ImgRight = FindWidget<Gtk::Box>(B, "ImgRight");
    PnlBottom = FindWidget<Gtk::Box>(B, "PnlBottom");
    ImgBottomLeft = FindWidget<Gtk::Box>(B, "ImgBottomLeft");
    bot = FindWidget<Gtk::Box>(B, "bot");
    ImgBottomLeft2 = FindWidget<Gtk::Box>(B, "ImgBottomLeft2");
  }
};

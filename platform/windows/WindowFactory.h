// The program's windows built from their layouts in the resource bundle, the widgets looked up
// in a layout by name, and the layout's places of widgets on a fixed container.
#pragma once

#include <gtkmm.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "OwnerTie.h"
#include "ProgramStyle.h"
#include "Resources.h"

// The widget Name of the layout; throws when the layout lacks it.
template <class T>
T* FindWidget(const Glib::RefPtr<Gtk::Builder>& Builder, const char* Name) {
  T* W = Builder->get_widget<T>(Name);
  if (!W) throw std::runtime_error(std::string("layout lacks ") + Name);
  return W;
}

// The widget Name of the layout as the program's own class T, built by T's constructor
// (BaseObjectType*, const Glib::RefPtr<Gtk::Builder>&); throws when the layout lacks it.
template <class T>
T* FindDerivedWidget(const Glib::RefPtr<Gtk::Builder>& Builder, const char* Name) {
  T* W = Gtk::Builder::get_widget_derived<T>(Builder, Name);
  if (!W) throw std::runtime_error(std::string("layout lacks ") + Name);
  return W;
}

// A widget's place on its fixed container, and its size (-1 leaves that side to the widget).
struct TWidgetPlace {
  Gtk::Widget* W;
  int Left, Top, Width, Height;
};

// Moves each widget of Places to its place on Parent, which holds it, and gives it its size.
inline void PlaceWidgets(Gtk::Fixed& Parent, std::initializer_list<TWidgetPlace> Places) {
  for (const TWidgetPlace& P : Places) {
    Parent.move(*P.W, P.Left, P.Top);
    P.W->set_size_request(P.Width, P.Height);
  }
}

// A new window TForm, the window Name of the layout "ui/<Layout>.ui", with the program's style
// sheet loaded first. Throws when the layout cannot be read or lacks the window.
template <class TForm>
TForm* BuildWindow(const char* Layout, const char* Name) {
  LoadProgramStyle();
  auto Builder =
      Gtk::Builder::create_from_resource(ResourcePath(std::string("ui/") + Layout + ".ui"));
  return FindDerivedWidget<TForm>(Builder, Name);
}

// The one window TForm kept in Form: built as BuildWindow does on the first call, the one built
// before on later calls. A window built with an Owner is freed together with it through its
// member Tie; the window clears Form itself when it goes.
template <class TForm>
TForm* CreateWindowOnce(TForm*& Form, const char* Layout, const char* Name,
                        Gtk::Window* Owner = nullptr, TOwnerTie TForm::*Tie = nullptr) {
  if (Form) return Form;
  TForm* Built = BuildWindow<TForm>(Layout, Name);
  Form = Built;
  if (Owner && Tie) (Built->*Tie).Tie(*Owner, [Built] { delete Built; });
  return Built;
}

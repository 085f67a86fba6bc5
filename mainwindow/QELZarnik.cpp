// The program entry: the application, its windows and the message loop.
#include <glibmm/miscutils.h>
#include <gtkmm.h>

#include <memory>

#include "main.h"

namespace {

int ProgramMain(int argc, char** argv) {
  auto App = Gtk::Application::create("org.example.QELZarnik", Gio::Application::Flags::NON_UNIQUE);
  Glib::set_application_name("QELZarnik");
  std::unique_ptr<TFrmWebpageAnalysis> MainForm;
  App->signal_activate().connect([&] {
    MainForm = std::make_unique<TFrmWebpageAnalysis>();
    FrmWebpageAnalysis = MainForm.get();
    App->add_window(*MainForm);
    MainForm->present();
  });
  return App->run(argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return ProgramMain(argc, argv); }

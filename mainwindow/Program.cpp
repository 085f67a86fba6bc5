/*
 * Starts the GTK application, creates the main window and its two companions on activation, and
 * runs the loop until it ends. Teardown then follows in a fixed order: transfers, FormDestroy, the
 * window itself.
 */
#include "Program.h"

#include <glibmm/miscutils.h>
#include <gtkmm.h>

#include <memory>

#include "Guard.h"
#include "HttpError.h"
#include "aboutus.h"
#include "helpFrm.h"
#include "main.h"

int ProgramMain(int argc, char** argv) {
  auto App = Gtk::Application::create("org.example.QELZarnik", Gio::Application::Flags::NON_UNIQUE);
  Glib::set_application_name("QELZarnik");
  Glib::add_exception_handler(&ApplicationEvents1Exception);
  // Declared outside the activation handler, as the teardown after run still needs it.
  std::unique_ptr<TFrmWebpageAnalysis> MainForm;
  App->signal_activate().connect([&] {
    Guarded([&] {
      MainForm = TFrmWebpageAnalysis::Create();
      App->add_window(*MainForm);
      TFrmVersion::Create(MainForm.get());
      TFrmHelp::Create(MainForm.get());
      MainForm->present();
    });
  });
  const int Status = App->run(argc, argv);
  // A download still running ends now, leaving no partial file, and none starts any more.
  EndAllTransfers();
  // Still null when activation never got as far as creating the window.
  if (MainForm) MainForm->FormDestroy();
  MainForm.reset();
  return Status;
}

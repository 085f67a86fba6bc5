// Windows built from the bundle's layouts, widgets looked up in them and placed on their
// containers, and the bundle's resource paths.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "../support/GtkTestEnv.h"
#include "Resources.h"
#include "WindowFactory.h"

namespace {

// A window of the program's layouts as a class of its own, kept in Plain while it lives.
class TPlainWindow;
TPlainWindow* Plain = nullptr;

class TPlainWindow : public Gtk::Window {
 public:
  TPlainWindow(BaseObjectType* CObject, const Glib::RefPtr<Gtk::Builder>& B)
      : Gtk::Window(CObject), Label(FindWidget<Gtk::Label>(B, "Label1")) {}
  ~TPlainWindow() override {
    if (Plain == this) Plain = nullptr;
  }
  Gtk::Label* Label;
  TOwnerTie Tie;
};

class WindowFactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qeltest::EnsureGtk()) << "no display";
    EnsureResources();
  }
  void TearDown() override {
    delete Plain;
    EXPECT_EQ(Plain, nullptr);
  }
};

TEST_F(WindowFactoryTest, ALayoutsWidgetsAreFoundAndAMissingOneIsNamed) {
  auto Builder = Gtk::Builder::create_from_resource(ResourcePath("ui/aboutus.ui"));
  Gtk::Label* Label = FindWidget<Gtk::Label>(Builder, "Label1");
  ASSERT_NE(Label, nullptr);
  EXPECT_EQ(Label, Builder->get_widget<Gtk::Label>("Label1"));
  try {
    FindWidget<Gtk::Label>(Builder, "NoSuchLabel");
    ADD_FAILURE() << "a missing widget was found";
  } catch (const std::runtime_error& E) {
    EXPECT_EQ(std::string(E.what()), "layout lacks NoSuchLabel");
  }
  EXPECT_THROW(FindDerivedWidget<TPlainWindow>(Builder, "NoSuchWindow"), std::runtime_error);
  delete Builder->get_widget<Gtk::Window>("FrmVersion");
}

TEST_F(WindowFactoryTest, AWindowIsBuiltOnceAndFreedWithItsOwner) {
  auto Owner = std::make_unique<Gtk::Window>();
  Gtk::Window Other;
  TPlainWindow* First =
      CreateWindowOnce(Plain, "aboutus", "FrmVersion", Owner.get(), &TPlainWindow::Tie);
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First, Plain);
  // The window's own widgets, found by its constructor.
  ASSERT_NE(First->Label, nullptr);
  EXPECT_FALSE(First->Label->get_text().empty());
  // Later calls give the same window, whatever owner they name.
  EXPECT_EQ(CreateWindowOnce(Plain, "aboutus", "FrmVersion", &Other, &TPlainWindow::Tie), First);
  EXPECT_EQ(CreateWindowOnce(Plain, "aboutus", "FrmVersion"), First);
  Owner.reset();
  EXPECT_EQ(Plain, nullptr);
  // Built again after it went.
  EXPECT_NE(CreateWindowOnce(Plain, "aboutus", "FrmVersion"), nullptr);
}

TEST_F(WindowFactoryTest, AMissingLayoutOrWindowBuildsNothing) {
  EXPECT_THROW(CreateWindowOnce(Plain, "nosuchlayout", "FrmVersion"), Glib::Error);
  EXPECT_EQ(Plain, nullptr);
  try {
    CreateWindowOnce(Plain, "aboutus", "NoSuchWindow");
    ADD_FAILURE() << "a missing window was built";
  } catch (const std::runtime_error& E) {
    EXPECT_EQ(std::string(E.what()), "layout lacks NoSuchWindow");
  }
  EXPECT_EQ(Plain, nullptr);
}

TEST_F(WindowFactoryTest, WidgetsAreShownAtTheirPlacesAndSizes) {
  Gtk::Window Window;
  Gtk::Fixed Fixed;
  Gtk::Button Sized("一"), Free("二");
  Fixed.put(Sized, 0, 0);
  Fixed.put(Free, 0, 0);
  Window.set_child(Fixed);
  Window.set_default_size(400, 300);
  PlaceWidgets(Fixed, {{&Sized, 12, 34, 120, 40}, {&Free, 200, 150, -1, -1}});
  Window.present();
  ASSERT_TRUE(qeltest::PumpUntil([&] { return Sized.get_width() > 0 && Free.get_width() > 0; }));
  // Where the window drew them: their boxes on the container.
  auto Bounds = [&Fixed](Gtk::Widget& W) {
    graphene_rect_t R{};
    EXPECT_TRUE(gtk_widget_compute_bounds(W.gobj(), GTK_WIDGET(Fixed.gobj()), &R));
    return R;
  };
  const graphene_rect_t S = Bounds(Sized);
  EXPECT_EQ(S.origin.x, 12);
  EXPECT_EQ(S.origin.y, 34);
  EXPECT_EQ(S.size.width, 120);
  EXPECT_EQ(S.size.height, 40);
  const graphene_rect_t F = Bounds(Free);
  EXPECT_EQ(F.origin.x, 200);
  EXPECT_EQ(F.origin.y, 150);
  int W = 0, H = 0;
  Free.get_size_request(W, H);
  EXPECT_EQ(W, -1);
  EXPECT_EQ(H, -1);
  // Its natural size, not a size of the table.
  int Natural = 0, Unused = 0;
  Free.measure(Gtk::Orientation::HORIZONTAL, -1, Unused, Natural, Unused, Unused);
  EXPECT_EQ(F.size.width, Natural);
  Window.set_child(*Gtk::make_managed<Gtk::Label>());
}

// Every resource the program asks for by path lies under the bundle's root.
class ResourcePathTest : public testing::TestWithParam<const char*> {};

TEST_P(ResourcePathTest, TheProgramsResourceIsInTheBundle) {
  EnsureResources();
  const std::string Path = ResourcePath(GetParam());
  EXPECT_EQ(Path.rfind(std::string(ResourceRoot) + "/", 0), 0u);
  gsize Size = 0;
  EXPECT_TRUE(
      g_resources_get_info(Path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &Size, nullptr, nullptr))
      << Path;
  EXPECT_GT(Size, 0u) << Path;
}

INSTANTIATE_TEST_SUITE_P(Paths, ResourcePathTest,
                         testing::Values("ui/main.ui", "ui/preview.ui", "ui/helpFrm.ui",
                                         "ui/aboutus.ui", "ui/addPath.ui", "ui/dirselect.ui",
                                         "css/QELZarnik.css", "js/report.js",
                                         "pictures/about.jpg"));

}  // namespace

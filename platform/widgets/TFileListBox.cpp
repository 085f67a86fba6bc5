#include "TFileListBox.h"

#include <sigc++/adaptors/track_obj.h>

#include <cmath>
#include <stdexcept>
#include <utility>

#include "Guard.h"
#include "Owned.h"

namespace {

std::string DisplayName(const std::string& Name) {
  const TGText Text(g_filename_display_name(Name.c_str()));
  return Text ? Text.Get() : "";
}

// The list item a row's text shows, kept on the text widget.
constexpr const char* kListItemKey = "qel-list-item";

}  // namespace

// The names in the order listed. Rows ask for an item only while it is on screen; its object,
// holding the display text, is made then. The interface is a base before the object, as it must
// be known before the object's class is made.
class TFileListBox::TNameModel : public Gio::ListModel, public Glib::Object {
 public:
  static Glib::RefPtr<TNameModel> Create() {
    return Glib::make_refptr_for_instance(new TNameModel());
  }
  std::vector<std::string> Items;
  guint Shown = 0;  // the items announced to the view
  void Announce(guint Position, guint Removed, guint Added) {
    items_changed(Position, Removed, Added);
  }

 protected:
  TNameModel() : Glib::ObjectBase(typeid(TNameModel)), Gio::ListModel(), Glib::Object() {}
  GType get_item_type_vfunc() override { return GTK_TYPE_STRING_OBJECT; }
  guint get_n_items_vfunc() override { return Shown; }
  gpointer get_item_vfunc(guint Position) override {
    if (Position >= Shown) return nullptr;
    std::string Text;
    Guarded([&] {
      if (Position < Items.size()) Text = DisplayName(Items[Position]);
    });
    return gtk_string_object_new(Text.c_str());
  }
};

TFileListBox::TFileListBox()
    : FModel(TNameModel::Create()), FSelection(Gtk::MultiSelection::create(FModel)) {}

TFileListBox::~TFileListBox() = default;

void TFileListBox::Attach(Gtk::ListView* View) {
  FView = View;
  auto Factory = Gtk::SignalListItemFactory::create();
  Factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& ListItem) {
    Guarded([&] {
      // An inscription is as high as its font's lines, whatever glyphs its text falls back to.
      auto* Text = Gtk::make_managed<Gtk::Inscription>();
      Text->set_xalign(0);
      Text->set_text_overflow(Gtk::Inscription::Overflow::ELLIPSIZE_END);
      g_object_set_data(G_OBJECT(Text->gobj()), kListItemKey, ListItem->gobj());
      // A row reacts to nothing but selection: no activation, no look of its own under the pointer.
      ListItem->set_activatable(false);
      ListItem->set_child(*Text);
    });
  });
  Factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& ListItem) {
    Guarded([&] {
      auto* Text = static_cast<Gtk::Inscription*>(ListItem->get_child());
      auto Name = std::dynamic_pointer_cast<Gtk::StringObject>(ListItem->get_item());
      if (Text) Text->set_text(Name ? Name->get_string() : Glib::ustring());
    });
  });
  FView->set_factory(Factory);
  FView->set_model(FSelection);

  auto Press = Gtk::GestureClick::create();
  Press->set_button(0);
  Press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  Press->signal_pressed().connect([this, Gesture = Press.get()](int, double X, double Y) {
    FPressed = true;
    Guarded([&] {
      // The presses that follow a dropped one as a double click would go with it.
      if (InDroppedSeries(*Gesture, X, Y)) {
        Drop(*Gesture, X, Y);
        return;
      }
      FPressDropped = false;
      if (HoldsFocus()) return;
      const bool OnRow = IndexOfRow(FView->pick(X, Y)) >= 0;
      // The focus leaves where it was first: what that sets off (a refill of this list) has
      // ended before the view or the row takes it.
      const unsigned Replaced = FReplaced;
      if (auto* Root = FView->get_root()) gtk_root_set_focus(Root->gobj(), nullptr);
      if (OnRow && FReplaced == Replaced) return;  // the row stays: the press goes on to it
      FPressed = false;
      // The row pressed went with the items it showed: the press ends here, on no item.
      if (OnRow) Drop(*Gesture, X, Y);
      // The view takes no focus from a press outside its rows: it comes in as from the
      // keyboard, on the item index.
      FView->grab_focus();
    });
  });
  Press->signal_stopped().connect([this] { FPressed = false; });
  FView->add_controller(Press);
}

bool TFileListBox::InDroppedSeries(Gtk::GestureClick& Press, double X, double Y) const {
  if (!FPressDropped || Press.get_current_button() != FDropped.Button) return false;
  auto Event = Press.get_current_event();
  auto Settings = FView->get_settings();
  if (!Event || !Settings) return false;
  const guint32 Time = Event->get_time();
  const int Distance = Settings->property_gtk_double_click_distance().get_value();
  return Time - FDropped.Time <=
             static_cast<guint32>(Settings->property_gtk_double_click_time().get_value()) &&
         std::abs(X - FDropped.X) < Distance && std::abs(Y - FDropped.Y) < Distance;
}

void TFileListBox::Drop(Gtk::GestureClick& Press, double X, double Y) {
  FPressDropped = true;
  FPressed = false;
  auto Event = Press.get_current_event();
  FDropped = {Event ? Event->get_time() : 0, Press.get_current_button(), X, Y};
  // Claimed here, the press goes no further: no row sees it.
  Press.set_state(Gtk::EventSequenceState::CLAIMED);
}

const std::string& TFileListBox::Item(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("list index out of bounds");
  return FModel->Items[static_cast<size_t>(Index)];
}

const std::vector<std::string>& TFileListBox::Items() const {
  return FModel->Items;
}

int TFileListBox::Count() const {
  return static_cast<int>(FModel->Items.size());
}

void TFileListBox::Add(const std::string& Name) {
  FModel->Items.push_back(Name);
  if (FUpdating > 0) {
    FChanged = true;
    return;
  }
  // Only ever appended: the rows before it keep their places.
  const guint At = FModel->Shown;
  FModel->Shown = static_cast<guint>(FModel->Items.size());
  FPublished.push_back(Name);
  FModel->Announce(At, 0, FModel->Shown - At);
}

void TFileListBox::Clear() {
  FModel->Items.clear();
  FFocusIndex = -1;
  if (FUpdating > 0)
    FChanged = true;
  else
    Publish();
}

void TFileListBox::BeginUpdate() {
  ++FUpdating;
}

void TFileListBox::EndUpdate() {
  if (FUpdating == 0 || --FUpdating > 0 || !FChanged) return;
  FChanged = false;
  Publish();
}

void TFileListBox::Publish() {
  if (FModel->Items == FPublished && FModel->Shown == FPublished.size()) {
    // The same items again: the rows stay, so a press on one of them (a refill set off by the
    // focus coming to the list) goes on to its release; selection and item index go as a
    // replacement's would.
    FSelection->unselect_all();
    FFocusIndex = -1;
    return;
  }
  const bool HadFocus = HoldsFocus();
  ++FReplaced;
  FPublishing = true;
  // All out, then all in: a replacement in one step has the view look up every new item.
  const guint Old = FModel->Shown;
  FModel->Shown = 0;
  if (Old > 0) FModel->Announce(0, Old, 0);
  FModel->Shown = static_cast<guint>(FModel->Items.size());
  FPublished = FModel->Items;
  if (FModel->Shown > 0) FModel->Announce(0, 0, FModel->Shown);
  FFocusIndex = -1;
  // The focused row went with its item: the focus stays in the list, on no item.
  if (HadFocus && FView && !HoldsFocus()) FView->grab_focus();
  FPublishing = false;
}

int TFileListBox::ItemIndex() const {
  return FFocusIndex < Count() ? FFocusIndex : -1;
}

void TFileListBox::SetItemIndex(int Index) {
  if (Index < -1 || Index >= Count()) Index = -1;
  FFocusIndex = Index;
  if (!FView || Index < 0) return;
  // Makes the row and brings it on screen; moves neither selection nor focus.
  FView->activate_action("list.scroll-to-item",
                         Glib::Variant<guint32>::create(static_cast<guint32>(Index)));
  if (!HoldsFocus()) return;
  if (Gtk::Widget* Row = RowWidget(Index)) Row->grab_focus();
}

bool TFileListBox::Selected(int Index) const {
  return Index >= 0 && Index < static_cast<int>(FModel->Shown) &&
         FSelection->is_selected(static_cast<guint>(Index));
}

void TFileListBox::SetSelected(int Index, bool Value) {
  if (Index < 0 || Index >= static_cast<int>(FModel->Shown)) return;
  if (Value)
    FSelection->select_item(static_cast<guint>(Index), false);
  else
    FSelection->unselect_item(static_cast<guint>(Index));
}

int TFileListBox::SelCount() const {
  return static_cast<int>(FSelection->get_selection()->get_size());
}

std::vector<int> TFileListBox::SelectedIndexes() const {
  std::vector<int> Indexes;
  auto Selection = FSelection->get_selection();
  for (guint Index : *Selection)
    if (Index < FModel->Items.size()) Indexes.push_back(static_cast<int>(Index));
  return Indexes;
}

int TFileListBox::IndexOfRow(const Gtk::Widget* W) const {
  if (!FView) return -1;
  for (; W; W = W->get_parent()) {
    if (W == FView) return -1;
    if (W->get_parent() != FView) continue;
    const Gtk::Widget* Text = W->get_first_child();
    auto* ListItem = Text ? static_cast<GtkListItem*>(g_object_get_data(
                                G_OBJECT(const_cast<GtkWidget*>(Text->gobj())), kListItemKey))
                          : nullptr;
    if (!ListItem) return -1;
    const guint Position = gtk_list_item_get_position(ListItem);
    return Position == GTK_INVALID_LIST_POSITION || Position >= FModel->Shown
               ? -1
               : static_cast<int>(Position);
  }
  return -1;
}

Gtk::Widget* TFileListBox::RowWidget(int Index) const {
  if (!FView || Index < 0) return nullptr;
  for (Gtk::Widget* Row = FView->get_first_child(); Row; Row = Row->get_next_sibling())
    if (IndexOfRow(Row) == Index) return Row;
  return nullptr;
}

bool TFileListBox::HoldsFocus() const {
  if (!FView) return false;
  auto* Root = FView->get_root();
  for (const Gtk::Widget* W = Root ? Root->get_focus() : nullptr; W; W = W->get_parent())
    if (W == FView) return true;
  return false;
}

void TFileListBox::FocusMoved(const Gtk::Widget* Focus) {
  const int Index = IndexOfRow(Focus);
  const bool Held = Index >= 0 || (FView && Focus == FView);
  const bool Entering = Held && !FHeldFocus;
  FHeldFocus = Held;
  // A move to nothing (a press clears the focus before its row takes it) leaves the press as it is.
  if (FPublishing || !Focus) return;
  const bool Pressed = std::exchange(FPressed, false);
  if (Entering && !Pressed && FFocusIndex >= 0 && Index != FFocusIndex) {
    // The view came in at a row of its own; the focus moves on once this move has ended.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
          Guarded([this] {
            if (HoldsFocus()) SetItemIndex(FFocusIndex);
          });
        },
        *this));
    return;
  }
  if (Index >= 0) FFocusIndex = Index;
}

// The pop-up menu that a browser shows: found among the view's own children, its items read as
// the labels the user sees.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace qeltest {

// The popover shown (or being shown) under Widget, or null.
inline GtkWidget* ShownPopover(GtkWidget* Widget) {
  for (GtkWidget* Child = gtk_widget_get_first_child(Widget); Child;
       Child = gtk_widget_get_next_sibling(Child)) {
    if (GTK_IS_POPOVER(Child) && gtk_widget_get_visible(Child)) return Child;
    if (GtkWidget* Found = ShownPopover(Child)) return Found;
  }
  return nullptr;
}

// The non-empty labels shown under Widget, in order, with their widgets.
inline void ShownLabels(GtkWidget* Widget, std::vector<std::pair<std::string, GtkWidget*>>& Out) {
  for (GtkWidget* Child = gtk_widget_get_first_child(Widget); Child;
       Child = gtk_widget_get_next_sibling(Child)) {
    if (!gtk_widget_get_mapped(Child)) continue;
    if (GTK_IS_LABEL(Child)) {
      const char* Text = gtk_label_get_text(GTK_LABEL(Child));
      if (Text && *Text) Out.emplace_back(Text, Child);
    }
    ShownLabels(Child, Out);
  }
}

inline std::vector<std::string> ShownLabelTexts(GtkWidget* Widget) {
  std::vector<std::pair<std::string, GtkWidget*>> Labels;
  ShownLabels(Widget, Labels);
  std::vector<std::string> Texts;
  for (const auto& [Text, Label] : Labels) Texts.push_back(Text);
  return Texts;
}

// The label widget under Widget whose text is Text, or null.
inline GtkWidget* ShownLabel(GtkWidget* Widget, const std::string& Text) {
  std::vector<std::pair<std::string, GtkWidget*>> Labels;
  ShownLabels(Widget, Labels);
  for (const auto& [Shown, Label] : Labels)
    if (Shown == Text) return Label;
  return nullptr;
}

}  // namespace qeltest

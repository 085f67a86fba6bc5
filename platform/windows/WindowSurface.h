// Keeps a window's surface from calling into the window once the window is unrealized.
#pragma once

// GTK 4.8 leaves each window's size handler connected to its surface when the window is
// unrealized. A surface that outlives its window (events still queued for it hold it, which a busy
// machine makes likely) then runs a size request pending from the window's last moments against
// the freed window. From the first call on, every window's unrealizing drops that handler.
void DetachWindowsFromTheirSurfaces();

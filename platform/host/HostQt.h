// Private to platform/host: the Qt objects behind the host classes.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>

#include <string>

#include "platform/host/HostRaster.h"
#include "platform/host/HostTypes.h"

class QMenuBar;
class QWidget;

namespace host {

class HostWindow;

// Points Qt's own settings (its file dialogs' state) at the user's configuration folder as
// the environment names it now.
void FollowConfigFolder();

QImage& RasterImage(HostRaster& raster);
const QImage& RasterImage(const HostRaster& raster);

// The top-level widget of a host window.
QWidget* WindowWidget(HostWindow& window);
// The widget that shows the window's image and takes its input.
QWidget* WindowContentWidget(HostWindow& window);

// The menu bar of a Document window; null for the other kinds.
QMenuBar* WindowMenuBar(HostWindow& window);
// A Document window's menu bar widget, empty and hidden.
QMenuBar* CreateMenuBar(QWidget* parent);
// Builds the window's menu bar from the current model.
void ShowMenuBarModel(HostWindow& window);
// Shows the menu bar with that height (0 hides it); the content keeps its place and size.
void SetMenuBarHeight(HostWindow& window, int height);

inline QRect ToQRect(const HostRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
inline HostRect FromQRect(const QRect& r) { return HostRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QRegion ToQRegion(const std::vector<HostRect>& rects);

QString ToQString(const std::u16string& s);

}  // namespace host

#include <Qt>

namespace host {

struct HostEvent;

// Mac modifier bits of Qt's keyboard modifiers and button state.
std::uint16_t MacModifiers(Qt::KeyboardModifiers mods, bool buttonDown);
Qt::KeyboardModifiers QtModifiers(std::uint16_t macModifiers);

// The Mac key code and character code of a Qt key event.
struct MacKey {
  std::uint8_t keyCode = 0;
  std::uint8_t charCode = 0;
};
MacKey TranslateKey(int qtKey, const QString& text, Qt::KeyboardModifiers mods);
// The Qt key (and its text) that produces a Mac key code and character.
int QtKeyFor(std::uint8_t keyCode, std::uint8_t charCode, QString* text);

// Called by the window widgets for every event they turn into a host event.
void QueueEvent(const HostEvent& event);
void NoteMouse(HostPoint global, bool buttonDown);
void NoteModifiers(Qt::KeyboardModifiers mods);
void NoteKey(std::uint8_t keyCode, bool down);
// Drops queued events that refer to a window about to be destroyed.
void ForgetWindowEvents(HostWindow* window);

}  // namespace host

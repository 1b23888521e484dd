/*
 * Each HostWindow is a top-level Qt widget holding, for document windows, a menu bar above a
 * content widget that shows the window's raster. The widgets translate Qt input, resizes, moves,
 * activation and close requests into HostEvents on the host queue. Impl::changingSize keeps the
 * widgets from queuing Resized and Moved events while the host itself changes the geometry, and
 * placingMenuBar keeps the content from resizing the raster while SetMenuBarHeight places the bar.
 * Drawing into the raster reaches the screen only through Flush or FlushAllWindows, each of which
 * takes the raster's dirty area.
 */
#include "platform/host/HostWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/host/HostApp.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostQt.h"
#include "platform/toolbox/Timing.h"

namespace host {

namespace {

// Every live window in creation order: added by the constructor, removed by the destructor,
// scanned by ActiveWindow and FlushAllWindows.
std::vector<HostWindow*> gWindows;

class ContentWidget;

class TopWidget : public QWidget {
 public:
  TopWidget(HostWindow* owner, Qt::WindowFlags flags) : QWidget(nullptr, flags), owner_(owner) {}

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  HostWindow* owner_;
};

class ContentWidget : public QWidget {
 public:
  ContentWidget(HostWindow* owner, HostRaster* raster, QWidget* parent)
      : QWidget(parent), owner_(owner), raster_(raster) {
    // Mouse tracking delivers moves with no button held; strong focus lets the widget take keys;
    // the opaque attribute applies because every exposed pixel is copied from the raster; with
    // input methods off, keys arrive as plain key events.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
  }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override { Mouse(HostEventKind::MouseDown, e); }
  // A double click is one more MouseDown; Mouse counts the clicks itself.
  void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(HostEventKind::MouseDown, e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(HostEventKind::MouseUp, e); }
  void mouseMoveEvent(QMouseEvent* e) override { Mouse(HostEventKind::MouseMoved, e); }
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }

 private:
  void Mouse(HostEventKind kind, QMouseEvent* e);
  void Key(QKeyEvent* e, bool down);
  HostEvent Base(HostEventKind kind, QPointF localPos, Qt::KeyboardModifiers mods) const;

  HostWindow* owner_;
  HostRaster* raster_;
  // The previous click's time in ticks, place and count, compared by Mouse to detect a multiple
  // click.
  std::uint32_t lastClickTicks_ = 0;
  HostPoint lastClickWhere_;
  int clickCount_ = 0;
};

}  // namespace

// The raster starts at 0 by 0 and the constructor sizes it. The top widget is deleted by the
// destructor; the content widget and menu bar are its children and go with it. menuBarHeight is
// also the content's offset within the top widget.
struct HostWindow::Impl {
  HostWindowKind kind = HostWindowKind::Document;
  HostRaster raster{0, 0};
  TopWidget* top = nullptr;
  ContentWidget* content = nullptr;
  QMenuBar* menuBar = nullptr;  // Document windows only
  int menuBarHeight = 0;        // 0 while the menu bar is hidden
  bool resizable = false;
  void* owner = nullptr;
  bool changingSize = false;
  bool placingMenuBar = false;
};

namespace {

// The global position comes from the local one: Qt shares one event point per device,
// so the global position of a queued mouse event can be that of a later one.
HostEvent ContentWidget::Base(HostEventKind kind, QPointF localPos, Qt::KeyboardModifiers mods) const {
  HostEvent ev;
  ev.kind = kind;
  ev.window = owner_;
  // Positions are floored to whole pixels, so 10.5 gives 10 and -0.5 gives -1.
  ev.local = HostPoint{int(std::floor(localPos.x())), int(std::floor(localPos.y()))};
  ev.global = owner_->ContentToGlobal(ev.local);
  ev.when = TickCount();
  // The modifier bits include the mouse button state as well as the keyboard modifiers.
  ev.modifiers = MacModifiers(mods, IsMouseButtonDown());
  return ev;
}

bool ContentWidget::event(QEvent* e) {
  // Tab and Shift-Tab are keys for the application, not focus moves between widgets.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      Key(k, e->type() == QEvent::KeyPress);
      return true;
    }
  }
  return QWidget::event(e);
}

void ContentWidget::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  // The raster and the widget share their origin, so each exposed rectangle is copied from the
  // same place in the image.
  const QImage& image = RasterImage(*raster_);
  for (const QRect& r : e->region()) {
    painter.drawImage(r.topLeft(), image, r);
  }
}

void ContentWidget::resizeEvent(QResizeEvent*) {
  HostWindow::Impl& impl = owner_->impl();
  // While the menu bar is being placed, and when the size already matches the raster, the raster
  // is left alone.
  if (impl.placingMenuBar || (width() == raster_->Width() && height() == raster_->Height())) return;
  raster_->Resize(width(), height());
  // The raster follows the widget even while the host changes the size, but only other resizes,
  // such as the user's, queue Resized and then Update with the whole new area.
  if (impl.changingSize) return;
  HostEvent ev = Base(HostEventKind::Resized, QPointF(0, 0), QApplication::keyboardModifiers());
  ev.area = HostRect{0, 0, width(), height()};
  QueueEvent(ev);
  ev.kind = HostEventKind::Update;
  QueueEvent(ev);
}

void ContentWidget::Mouse(HostEventKind kind, QMouseEvent* e) {
  // For a press the pressed button counts as down even if the buttons state does not yet include
  // it; a release is always noted as up.
  const bool buttonDown = (e->buttons() & Qt::LeftButton) != 0 ||
                          (kind == HostEventKind::MouseDown && e->button() != Qt::NoButton);
  const HostPoint local{int(std::floor(e->position().x())), int(std::floor(e->position().y()))};
  NoteMouse(owner_->ContentToGlobal(local), kind == HostEventKind::MouseUp ? false : buttonDown);
  NoteModifiers(e->modifiers());
  HostEvent ev = Base(kind, e->position(), e->modifiers());
  if (kind == HostEventKind::MouseDown) {
    // Qt's double-click interval in milliseconds is turned into 60-per-second ticks: 500 ms gives
    // 30 ticks.
    const std::uint32_t interval = std::uint32_t(QApplication::doubleClickInterval() * 60 / 1000);
    const bool close = std::abs(ev.local.x - lastClickWhere_.x) <= 4 && std::abs(ev.local.y - lastClickWhere_.y) <= 4;
    // A press within 4 pixels on both axes and within the interval after the previous one raises
    // the count by one; anything else starts again at 1.
    clickCount_ = (clickCount_ > 0 && close && ev.when - lastClickTicks_ <= interval) ? clickCount_ + 1 : 1;
    lastClickTicks_ = ev.when;
    lastClickWhere_ = ev.local;
    ev.clickCount = clickCount_;
    if (e->button() == Qt::RightButton) ev.modifiers |= kModControl;  // a contextual click
  }
  QueueEvent(ev);
}

void ContentWidget::wheelEvent(QWheelEvent* e) {
  NoteModifiers(e->modifiers());
  HostEvent ev = Base(HostEventKind::Wheel, e->position(), e->modifiers());
  // One wheel notch is 120 units of angle delta; when neither axis reaches a notch, each axis
  // gives its sign instead, so a delta of 40 on y gives 1 step and one of 0 gives none.
  ev.wheelX = e->angleDelta().x() / 120;
  ev.wheelY = e->angleDelta().y() / 120;
  if (ev.wheelX == 0 && ev.wheelY == 0) {
    ev.wheelX = e->angleDelta().x() > 0 ? 1 : (e->angleDelta().x() < 0 ? -1 : 0);
    ev.wheelY = e->angleDelta().y() > 0 ? 1 : (e->angleDelta().y() < 0 ? -1 : 0);
  }
  QueueEvent(ev);
}

void ContentWidget::Key(QKeyEvent* e, bool down) {
  NoteModifiers(e->modifiers());
  const MacKey key = TranslateKey(e->key(), e->text(), e->modifiers());
  // The key state is noted even for a modifier key pressed alone.
  NoteKey(key.keyCode, down);
  if (key.charCode == 0) return;  // a modifier key alone is not a key event
  HostEventKind kind = down ? (e->isAutoRepeat() ? HostEventKind::AutoKey : HostEventKind::KeyDown) : HostEventKind::KeyUp;
  // Auto-repeat releases are dropped, so a held key gives KeyDown, then AutoKey events, then one
  // KeyUp.
  if (!down && e->isAutoRepeat()) return;
  // Key events carry the current mouse position, mapped into content coordinates.
  HostEvent ev = Base(kind, mapFromGlobal(QPointF(MousePosition().x, MousePosition().y)), e->modifiers());
  ev.charCode = key.charCode;
  ev.keyCode = key.keyCode;
  QueueEvent(ev);
}

void TopWidget::closeEvent(QCloseEvent* e) {
  // The close is refused here; the application gets a CloseRequest and decides.
  e->ignore();
  HostEvent ev;
  ev.kind = HostEventKind::CloseRequest;
  ev.window = owner_;
  ev.when = TickCount();
  ev.modifiers = CurrentModifiers();
  QueueEvent(ev);
}

void TopWidget::changeEvent(QEvent* e) {
  // Gaining and losing activation both queue an event, Activate or Deactivate as the window now
  // is.
  if (e->type() == QEvent::ActivationChange) {
    HostEvent ev;
    ev.kind = isActiveWindow() ? HostEventKind::Activate : HostEventKind::Deactivate;
    ev.window = owner_;
    ev.when = TickCount();
    ev.modifiers = CurrentModifiers();
    QueueEvent(ev);
  }
  QWidget::changeEvent(e);
}

void TopWidget::moveEvent(QMoveEvent*) {
  if (owner_->impl().changingSize) return;
  HostEvent ev;
  ev.kind = HostEventKind::Moved;
  ev.window = owner_;
  ev.when = TickCount();
  // The event carries the content's new bounds in global coordinates.
  ev.area = owner_->ContentBounds();
  QueueEvent(ev);
}

Qt::WindowFlags FlagsFor(HostWindowKind kind) {
  switch (kind) {
    case HostWindowKind::Document: return Qt::Window;
    case HostWindowKind::Dialog: return Qt::Dialog;
    case HostWindowKind::Floating: return Qt::Tool;
    // Help windows are frameless tool tips; any other value falls back to a normal window.
    case HostWindowKind::Help: return Qt::ToolTip | Qt::FramelessWindowHint;
  }
  return Qt::Window;
}

}  // namespace

HostWindow::HostWindow(HostWindowKind kind, const HostRect& contentBounds, bool resizable) : impl_(std::make_unique<Impl>()) {
  EnsureApplication();
  impl_->kind = kind;
  impl_->resizable = resizable;
  // Negative sizes in contentBounds give an empty raster.
  impl_->raster.Resize(std::max(contentBounds.Width(), 0), std::max(contentBounds.Height(), 0));
  impl_->top = new TopWidget(this, FlagsFor(kind));
  // A help window shows without taking activation from the active window.
  if (kind == HostWindowKind::Help) impl_->top->setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(impl_->top);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (kind == HostWindowKind::Document) {
    impl_->menuBar = CreateMenuBar(impl_->top);
    impl_->menuBar->hide();
    layout->addWidget(impl_->menuBar);
  }
  impl_->content = new ContentWidget(this, &impl_->raster, impl_->top);
  layout->addWidget(impl_->content);
  // Focus given to the top widget passes to the content, which receives the keys.
  impl_->top->setFocusProxy(impl_->content);
  // While the geometry is set up, changingSize keeps the widgets from queuing Moved or Resized
  // events; the top widget starts at the content bounds because the menu bar is hidden and its
  // height is 0.
  impl_->changingSize = true;
  impl_->top->setGeometry(ToQRect(contentBounds));
  if (!resizable) impl_->top->setFixedSize(contentBounds.Width(), contentBounds.Height());
  impl_->content->resize(contentBounds.Width(), contentBounds.Height());
  impl_->changingSize = false;
  gWindows.push_back(this);
  if (impl_->menuBar) ShowMenuBarModel(*this);
}

HostWindow::~HostWindow() {
  // Removed first, so AllWindows and ActiveWindow no longer return this window during teardown.
  gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), this), gWindows.end());
  // Events are forgotten both before and after hiding and deleting, since hiding and deleting can
  // queue more events for this window, for example a Deactivate.
  ForgetWindowEvents(this);
  impl_->top->hide();
  delete impl_->top;
  ForgetWindowEvents(this);
}

HostWindowKind HostWindow::Kind() const { return impl_->kind; }

void HostWindow::SetTitle(const std::string& utf8) { impl_->top->setWindowTitle(QString::fromStdString(utf8)); }
std::string HostWindow::Title() const { return impl_->top->windowTitle().toStdString(); }

void HostWindow::Show() {
  // The moves and resizes from showing the window queue no events.
  impl_->changingSize = true;
  impl_->top->show();
  impl_->changingSize = false;
}

void HostWindow::Hide() { impl_->top->hide(); }
bool HostWindow::IsVisible() const { return impl_->top->isVisible(); }

bool HostWindow::IsExposed() const {
  if (!impl_->top->isVisible()) return false;
  // On a headless platform a visible window counts as exposed.
  if (IsHeadless()) return true;
  QWindow* handle = impl_->top->windowHandle();
  return handle != nullptr && handle->isExposed();
}

void HostWindow::Activate() {
  // Focus is then put on the content so keys reach it.
  if (!IsHeadless()) impl_->top->raise();  // the offscreen platform cannot raise
  impl_->top->activateWindow();
  impl_->content->setFocus(Qt::ActiveWindowFocusReason);
}

bool HostWindow::IsActive() const { return impl_->top->isActiveWindow(); }

HostRect HostWindow::ContentBounds() const {
  // A hidden content widget is not mapped to the screen, so its origin is taken as the top
  // widget's position plus the menu bar height; the size always comes from the raster.
  const QPoint origin = impl_->content->isVisible() ? impl_->content->mapToGlobal(QPoint(0, 0))
                                                    : impl_->top->geometry().topLeft() + QPoint(0, impl_->menuBarHeight);
  return HostRect{origin.x(), origin.y(), origin.x() + impl_->raster.Width(), origin.y() + impl_->raster.Height()};
}

void HostWindow::MoveContentTo(int left, int top) {
  impl_->changingSize = true;
  const QRect g = impl_->top->geometry();
  // The top widget goes menuBarHeight above, so the content's top-left lands at (left, top).
  impl_->top->setGeometry(QRect(left, top - impl_->menuBarHeight, g.width(), g.height()));
  impl_->changingSize = false;
}

int HostWindow::MinimumContentWidth() const {
  if (impl_->menuBarHeight == 0) return 0;
  // What the layout holds the window to: the bar does not shrink below its titles.
  impl_->top->layout()->activate();
  return impl_->top->layout()->minimumSize().width();
}

void HostWindow::ResizeContent(int width, int height) {
  // A resizable window does not get narrower than its menu bar's minimum width; sizes below 0
  // become 0.
  width = std::max(width, impl_->resizable ? MinimumContentWidth() : 0);
  height = std::max(height, 0);
  // The raster is resized before the widgets, so the content's resize handler finds the sizes
  // equal and leaves it; the caller gets no Resized event.
  impl_->changingSize = true;
  impl_->raster.Resize(width, height);
  const int topHeight = height + impl_->menuBarHeight;
  if (!impl_->resizable) impl_->top->setFixedSize(width, topHeight);
  else impl_->top->resize(width, topHeight);
  impl_->content->setGeometry(0, impl_->menuBarHeight, width, height);
  impl_->changingSize = false;
}

void HostWindow::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
  // Limits are set on the content widget, which the top widget's layout honours; each maximum is
  // at least its minimum and capped at Qt's largest widget size.
  if (!impl_->resizable) return;
  impl_->content->setMinimumSize(std::max(minWidth, 0), std::max(minHeight, 0));
  impl_->content->setMaximumSize(std::min(std::max(maxWidth, minWidth), QWIDGETSIZE_MAX),
                                 std::min(std::max(maxHeight, minHeight), QWIDGETSIZE_MAX));
}

HostPoint HostWindow::GlobalToContent(HostPoint global) const {
  const HostRect c = ContentBounds();
  // Both conversions shift by the content's global top-left from ContentBounds.
  return HostPoint{global.x - c.left, global.y - c.top};
}

HostPoint HostWindow::ContentToGlobal(HostPoint local) const {
  const HostRect c = ContentBounds();
  return HostPoint{local.x + c.left, local.y + c.top};
}

HostRaster& HostWindow::Raster() { return impl_->raster; }

void HostWindow::Flush() {
  const HostRect dirty = impl_->raster.TakeDirtyArea();
  // The dirty area is taken even when the window is hidden, so those changes are not drawn later;
  // repaint draws before returning.
  if (dirty.IsEmpty() || !impl_->top->isVisible()) return;
  impl_->content->repaint(ToQRect(dirty));
}

void HostWindow::SetOwner(void* owner) { impl_->owner = owner; }
void* HostWindow::Owner() const { return impl_->owner; }

// Returns a copy, so windows created or destroyed while it is walked do not change it.
std::vector<HostWindow*> AllWindows() { return gWindows; }

HostWindow* ActiveWindow() {
  for (HostWindow* w : gWindows) {
    if (w->IsActive()) return w;
  }
  return nullptr;
}

void FlushAllWindows() {
  for (HostWindow* w : gWindows) {
    const HostRect dirty = w->Raster().TakeDirtyArea();
    // Unlike Flush, update only schedules the repaint for the next paint cycle.
    if (!dirty.IsEmpty() && w->IsVisible()) WindowContentWidget(*w)->update(ToQRect(dirty));
  }
}

QWidget* WindowWidget(HostWindow& window) { return window.impl().top; }
QWidget* WindowContentWidget(HostWindow& window) { return window.impl().content; }
QMenuBar* WindowMenuBar(HostWindow& window) { return window.impl().menuBar; }

// Example: content at (100, 80), 400 by 300, with a 20-pixel bar puts the top widget at (100, 60),
// 400 by 320, and the content stays at (100, 80). If the window is resizable and the bar needs 450
// pixels, the content widens to 450 and the Resized and Update events are queued here.
void SetMenuBarHeight(HostWindow& window, int height) {
  HostWindow::Impl& impl = window.impl();
  if (impl.menuBar == nullptr || height == impl.menuBarHeight) return;
  // The frame grows or shrinks above the content, which stays where it is.
  HostRect content = window.ContentBounds();
  impl.changingSize = true;
  impl.placingMenuBar = true;  // the content's passing sizes leave the image alone
  impl.menuBarHeight = height;
  if (height > 0) impl.menuBar->setFixedHeight(height);
  impl.menuBar->setVisible(height > 0);
  // The layout first, so that the window's minimum size counts the bar (or not).
  impl.top->layout()->activate();
  // A resizable window's content widens to the bar's width, so that it fills the window.
  const int narrowest = impl.resizable ? window.MinimumContentWidth() : 0;
  const bool widened = content.Width() < narrowest;
  if (widened) content.right = content.left + narrowest;
  // The top widget takes the content's width and grows upward by the bar's height.
  const QRect top(content.left, content.top - height, content.Width(), content.Height() + height);
  if (!impl.resizable) impl.top->setFixedSize(top.size());
  impl.top->setGeometry(top);
  impl.top->layout()->activate();
  impl.content->setGeometry(0, height, content.Width(), content.Height());
  impl.placingMenuBar = false;
  impl.changingSize = false;
  if (widened) {
    // The raster is resized here because the content's resize handler skipped it while
    // placingMenuBar was set.
    impl.raster.Resize(content.Width(), content.Height());
    HostEvent ev;
    ev.kind = HostEventKind::Resized;
    ev.window = &window;
    ev.when = TickCount();
    ev.area = HostRect{0, 0, content.Width(), content.Height()};
    QueueEvent(ev);
    ev.kind = HostEventKind::Update;
    QueueEvent(ev);
  }
}

}  // namespace host

#include "platform/host/HostChoosers.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QCompleter>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"
#include "platform/host/HostWindow.h"
#include "platform/toolbox/TextUtils.h"

namespace host {

namespace {

struct ColorScript {
  bool accept;
  HostColor color;
};

std::deque<int>& PopupScripts() {
  static std::deque<int> scripts;
  return scripts;
}

std::deque<ColorScript>& ColorScripts() {
  static std::deque<ColorScript> scripts;
  return scripts;
}

std::vector<PopupItem>& LastItems() {
  static std::vector<PopupItem> items;
  return items;
}

int gPopupsShown = 0;

struct FileScript {
  std::vector<std::string> paths;
  int typeIndex;
};

std::deque<FileScript>& FileScripts() {
  static std::deque<FileScript> scripts;
  return scripts;
}

FileChooserRequest& LastFileRequest() {
  static FileChooserRequest request;
  return request;
}

int gFileChoosersShown = 0;
bool gLastFileChooserSheet = false;
bool gNextSheetWaits = false;
std::function<void()> gNextChooserAct;
// The last chooser shown, a sheet or modal, which the testing calls work in.
QPointer<QFileDialog> gLastSheet;

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool OnDisk(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

// The bytes on disk of a path the dialog gives. Qt decodes a name that is not UTF-8 with
// replacement characters, a path that does not exist: each such part is found again among
// the names of its folder as the one that Qt decodes to it. A part that several names would
// decode to, or none, stays as Qt encodes it.
std::string PathOnDisk(const QString& path) {
  const std::string encoded = QFile::encodeName(path).toStdString();
  if (encoded.empty() || encoded.front() != '/' || OnDisk(encoded)) return encoded;
  std::string found;
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const std::string folder = found.empty() ? std::string("/") : found;
    std::string bytes = QFile::encodeName(part).toStdString();
    if (!OnDisk(folder + (found.empty() ? "" : "/") + bytes)) {
      std::vector<std::string> alike;
      if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
          if (QFile::decodeName(entry->d_name) == part) alike.emplace_back(entry->d_name);
        }
        ::closedir(dir);
      }
      if (alike.size() == 1) bytes = alike.front();
    }
    found += "/" + bytes;
  }
  return found.empty() ? encoded : found;
}

// A name of a folder that is not UTF-8, which Qt's listing of folders leaves out: listed
// under its display form.
struct SkippedName {
  QString shown;
  std::string bytes;
  qint64 size = 0;
  QDateTime modified;
};

// The files of folder whose names are not UTF-8, by display form. A form that also names
// another item of the folder is left out, or choosing it would be ambiguous.
std::vector<SkippedName> NamesQtSkips(const std::string& folder, bool hidden) {
  std::map<std::string, std::string> byShown;
  std::set<std::string> clashing;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (IsValidUTF8(name) || (!hidden && name.front() == '.')) continue;
      struct stat status;
      if (::stat((folder + "/" + name).c_str(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
      const std::string shown = NameForDisplay(name);
      if (!byShown.emplace(shown, name).second) clashing.insert(shown);
    }
    ::closedir(dir);
  }
  std::vector<SkippedName> names;
  for (const auto& [shown, bytes] : byShown) {
    if (clashing.count(shown) != 0 || OnDisk(folder + "/" + shown)) continue;
    struct stat status;
    if (::stat((folder + "/" + bytes).c_str(), &status) != 0) continue;
    names.push_back({FromUtf8(shown), bytes, qint64(status.st_size),
                     QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec)});
  }
  return names;
}

// The bytes on disk of a file the chooser lists under its display form; empty for any other path.
std::string SkippedNameOnDisk(const QString& path) {
  if (OnDisk(QFile::encodeName(path).toStdString())) return {};
  const QFileInfo info(path);
  const std::string folder = PathOnDisk(info.absolutePath());
  for (const SkippedName& name : NamesQtSkips(folder, true)) {
    if (name.shown == info.fileName()) return (folder == "/" ? "" : folder) + "/" + name.bytes;
  }
  return {};
}

// The bytes of a name typed for a file of folder (its bytes on disk): a name that is the
// display form of a name that is not UTF-8 ("r\xE9seau.pkt", as the chooser lists such
// files) stands for that name's bytes, unless the name as typed is on disk itself.
std::string TypedNameOnDisk(const std::string& folder, const QString& typed) {
  const std::string text = QFile::encodeName(typed).toStdString();
  if (text.find("\\x") == std::string::npos || OnDisk(folder + "/" + text)) return text;
  // Upper-case hex digits, as the display form writes them.
  const auto digit = [&text](size_t at) {
    const char c = at < text.size() ? text[at] : '\0';
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\x") == 0 && digit(i + 2) >= 0 && digit(i + 3) >= 0) {
      bytes += char(digit(i + 2) * 16 + digit(i + 3));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  // No name holds a NUL.
  return bytes.find('\0') == std::string::npos && NameForDisplay(bytes) == text ? bytes : text;
}

// Lists only what the request's filter shows; the folders above the shown one always
// stay, or the dialog could not reach it. The files of the shown folder that Qt leaves
// out follow its other rows, read from the folder by their bytes.
class ChooserFilterModel : public QSortFilterProxyModel {
 public:
  ChooserFilterModel(QFileDialog* dialog, std::function<bool(const std::string&, bool)> shows, bool files,
                     bool hidden)
      : QSortFilterProxyModel(dialog), mDialog(dialog), mShows(std::move(shows)), mFiles(files), mHidden(hidden) {
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { mSkipped.clear(); });
    connect(this, &QAbstractItemModel::modelReset, this, [this] { ListSkipped(mDialog->directory().absolutePath()); });
  }

  // Lists the files of folder that Qt leaves out, in place of those of the folder before.
  void ListSkipped(const QString& folder) {
    if (!mSkipped.empty() && mFolder.isValid()) {
      const int first = SourceRows(mFolder);
      beginRemoveRows(mFolder, first, first + int(mSkipped.size()) - 1);
      mSkipped.clear();
      endRemoveRows();
    }
    mSkipped.clear();
    mFolder = QPersistentModelIndex();
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    if (model == nullptr || !mFiles) return;
    const QModelIndex shown = mapFromSource(model->index(folder));
    if (!shown.isValid()) return;
    const std::string bytes = PathOnDisk(folder);
    std::vector<SkippedName> names;
    for (SkippedName& name : NamesQtSkips(bytes, mHidden)) {
      if (!mShows || mShows((bytes == "/" ? "" : bytes) + "/" + name.bytes, false)) names.push_back(std::move(name));
    }
    mFolder = shown;
    if (names.empty()) return;
    const int first = SourceRows(shown);
    beginInsertRows(shown, first, first + int(names.size()) - 1);
    mSkipped = std::move(names);
    endInsertRows();
  }

  bool IsSkipped(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.internalPointer() == &mSkipped;
  }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    if (IsSkipped(parent)) return {};
    if (HoldsSkipped(parent)) {
      const int first = SourceRows(parent);
      if (row >= first) {
        if (row - first >= int(mSkipped.size()) || column < 0 || column >= columnCount(parent)) return {};
        return createIndex(row, column, const_cast<std::vector<SkippedName>*>(&mSkipped));
      }
    }
    return QSortFilterProxyModel::index(row, column, parent);
  }
  QModelIndex parent(const QModelIndex& child) const override {
    return IsSkipped(child) ? QModelIndex(mFolder) : QSortFilterProxyModel::parent(child);
  }
  QModelIndex sibling(int row, int column, const QModelIndex& at) const override {
    if (IsSkipped(at) || (HoldsSkipped(at.parent()) && row >= SourceRows(at.parent()))) {
      return index(row, column, at.parent());
    }
    return QSortFilterProxyModel::sibling(row, column, at);
  }
  int rowCount(const QModelIndex& parent) const override {
    if (IsSkipped(parent)) return 0;
    return SourceRows(parent) + (HoldsSkipped(parent) ? int(mSkipped.size()) : 0);
  }
  int columnCount(const QModelIndex& parent) const override {
    return IsSkipped(parent) ? 0 : QSortFilterProxyModel::columnCount(parent);
  }
  bool hasChildren(const QModelIndex& parent) const override {
    if (IsSkipped(parent)) return false;
    return (HoldsSkipped(parent) && !mSkipped.empty()) || QSortFilterProxyModel::hasChildren(parent);
  }
  QVariant data(const QModelIndex& at, int role) const override {
    if (!IsSkipped(at)) return QSortFilterProxyModel::data(at, role);
    const SkippedName& name = mSkipped[size_t(at.row() - SourceRows(at.parent()))];
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role == QFileSystemModel::FilePathRole) {
      const QString folder = mDialog->directory().absolutePath();
      return folder.endsWith(QLatin1Char('/')) ? folder + name.shown : folder + QLatin1Char('/') + name.shown;
    }
    if (role == Qt::TextAlignmentRole && at.column() == 1) return QVariant(Qt::AlignTrailing | Qt::AlignVCenter);
    if (role == Qt::DisplayRole && at.column() == 1) return QLocale::system().formattedDataSize(name.size);
    if (role == Qt::DisplayRole && at.column() == 2) {
      return QMimeDatabase().mimeTypeForFile(name.shown, QMimeDatabase::MatchExtension).comment();
    }
    if (role == Qt::DisplayRole && at.column() == 3) return QLocale::system().toString(name.modified, QLocale::ShortFormat);
    if (at.column() != 0) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == QFileSystemModel::FileNameRole) return name.shown;
    if (role == Qt::DecorationRole && model != nullptr && model->iconProvider() != nullptr) {
      return model->iconProvider()->icon(QAbstractFileIconProvider::File);
    }
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& at) const override {
    if (IsSkipped(at)) return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return QSortFilterProxyModel::flags(at);
  }
  bool setData(const QModelIndex& at, const QVariant& value, int role) override {
    return !IsSkipped(at) && QSortFilterProxyModel::setData(at, value, role);
  }
  QModelIndex mapToSource(const QModelIndex& at) const override {
    return IsSkipped(at) ? QModelIndex() : QSortFilterProxyModel::mapToSource(at);
  }
  QModelIndex buddy(const QModelIndex& at) const override {
    return IsSkipped(at) ? at : QSortFilterProxyModel::buddy(at);
  }
  QSize span(const QModelIndex& at) const override {
    return IsSkipped(at) ? QSize(1, 1) : QSortFilterProxyModel::span(at);
  }
  bool canFetchMore(const QModelIndex& parent) const override {
    return !IsSkipped(parent) && QSortFilterProxyModel::canFetchMore(parent);
  }
  void fetchMore(const QModelIndex& parent) override {
    if (!IsSkipped(parent)) QSortFilterProxyModel::fetchMore(parent);
  }
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    for (const QModelIndex& at : indexes) {
      if (IsSkipped(at)) return nullptr;
    }
    return QSortFilterProxyModel::mimeData(indexes);
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    if (model == nullptr || !mShows) return true;
    const QFileInfo info = model->fileInfo(model->index(row, 0, parent));
    const QString path = info.absoluteFilePath();
    if (info.isDir()) {
      const QString shown = mDialog->directory().absolutePath();
      if (shown == path || shown.startsWith(path.endsWith('/') ? path : path + '/')) return true;
    }
    return mShows(PathOnDisk(path), info.isDir());
  }

 public:
  // The filter's owner is gone; the dialog may still list until it is deleted.
  void Detach() { mShows = nullptr; }

 private:
  bool HoldsSkipped(const QModelIndex& parent) const {
    return mFolder.isValid() && parent.isValid() && parent == mFolder;
  }
  int SourceRows(const QModelIndex& parent) const { return QSortFilterProxyModel::rowCount(parent); }

  QFileDialog* mDialog;
  std::function<bool(const std::string&, bool)> mShows;
  bool mFiles;
  bool mHidden;
  QPersistentModelIndex mFolder;  // the shown folder, which holds mSkipped
  std::vector<SkippedName> mSkipped;
};

void DetachFilter(QFileDialog* dialog) {
  if (dialog == nullptr) return;
  if (auto* model = dynamic_cast<ChooserFilterModel*>(dialog->proxyModel())) model->Detach();
}

// A leading "~" or "~user" of a typed path stands for that home folder, as in a shell.
QString TildeExpanded(const QString& typed) {
  if (!typed.startsWith(QLatin1Char('~'))) return typed;
  qsizetype end = typed.indexOf(QLatin1Char('/'));
  if (end < 0) end = typed.size();
  if (end == 1) return QDir::homePath() + typed.mid(1);
  const QByteArray user = QFile::encodeName(typed.mid(1, end - 1));
  passwd entry;
  passwd* found = nullptr;
  char buffer[1024];
  if (::getpwnam_r(user.constData(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
    return typed;
  return QFile::decodeName(found->pw_dir) + typed.mid(end);
}

// The absolute path a name typed in folder stands for, read as Qt reads a typed name: as it
// is when folder holds it, else with a leading "~" expanded; a default suffix goes on a new
// name without one.
QString TypedPath(const QString& typed, const QString& folder, const QString& suffix) {
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  QString path = QFile::exists(prefix + typed) ? typed : TildeExpanded(typed);
  if (QDir::isRelativePath(path)) path = prefix + path;
  const QFileInfo info(path);
  if (!suffix.isEmpty() && !info.isDir() && !info.fileName().contains(QLatin1Char('.'))) {
    path += QLatin1Char('.') + suffix;
  }
  return path;
}

// Whether text is a list of quoted names and nothing else ("a.pkt" "b.pkt"), Qt's way of
// typing several files to open.
bool IsQuotedList(const QString& text) {
  static const QRegularExpression list(QStringLiteral(R"(^\s*("[^"]+"\s*)+$)"));
  return list.match(text).hasMatch();
}

// Qt's file dialog, which takes a name as the user gave it and also the files it lists that
// Qt itself does not know.
//
// Qt reads a name field holding a straight double quote as several quoted names and selects
// in its list what those name; a selection rewrites the field when it has no focus. So a
// click on `"quoted".pkt` would also select `quoted`, and the field would become both. The
// dialog keeps what the user did instead: the rows picked in the list (a click, a key) or the
// text typed. While the user acts, Qt's reaction to one does not reach the other, and the list
// then highlights only what the answer is.
class HostFileDialog : public QFileDialog {
  // A file picked: a row of the list, which follows a rename and is gone with the file, or the
  // path of a file the list does not hold as a row of Qt's.
  struct PickedRow {
    QPersistentModelIndex row;
    QString unlisted;
  };

 public:
  explicit HostFileDialog(QWidget* parent = nullptr) : QFileDialog(parent) {}

  QLineEdit* Field() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
  QListView* List() const { return findChild<QListView*>(QStringLiteral("listView")); }

  // Follows the field and the list; after Qt's own connections, so that it sees what Qt did.
  void Watch() {
    QLineEdit* field = Field();
    QListView* list = List();
    if (field == nullptr || list == nullptr) return;
    connect(field, &QLineEdit::textEdited, this, [this] { BeginTyping(); });
    connect(field, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    // A row picked and then renamed in the list is the file of its new name.
    if (auto* files = qobject_cast<QFileSystemModel*>(proxyModel() != nullptr ? proxyModel()->sourceModel()
                                                                              : nullptr)) {
      connect(files, &QFileSystemModel::fileRenamed, this, [this] {
        if (mPickedLast) Refresh();
      });
    }
    for (const char* name : {"listView", "treeView"}) {
      if (auto* shown = findChild<QAbstractItemView*>(QString::fromLatin1(name))) {
        shown->installEventFilter(this);
        shown->viewport()->installEventFilter(this);
      }
    }
  }

  // The files the user's last act names, and whether they are read here rather than as Qt
  // reads them: rows picked in the list are those files as they are named now, in the order
  // picked; a typed text holding a quote is one name in a save chooser, and in another the
  // file or folder it names, else, when it is only a list of quoted names, each of them in
  // the order typed (a folder chooser leaves such a list to Qt), else the one name that
  // names nothing.
  QStringList Chosen(bool* own = nullptr) const {
    bool quoted = false;
    QStringList files;
    if (mPickedLast) {
      files = PickedPaths();
      for (const QString& path : files)
        quoted = quoted || QFileInfo(path).fileName().contains(QLatin1Char('"'));
    } else if (const QLineEdit* field = Field();
               field != nullptr && field->text().contains(QLatin1Char('"'))) {
      const QString text = field->text();
      const QString folder = directory().absolutePath();
      const QString whole = TypedPath(text, folder, {});
      if (acceptMode() == AcceptSave) {
        quoted = true;
        files << TypedPath(text, folder, defaultSuffix());
      } else if (QFileInfo::exists(whole) || !IsQuotedList(text)) {
        quoted = true;
        files << whole;
      } else if (fileMode() != Directory) {
        quoted = true;
        static const QRegularExpression name(QStringLiteral(R"re("([^"]+)")re"));
        for (const QRegularExpressionMatch& match : name.globalMatch(text)) {
          files << TypedPath(match.captured(1), folder, {});
        }
      }
    }
    if (own != nullptr) *own = quoted;
    return quoted || mPickedLast ? files : selectedFiles();
  }

  // Sets the name field and the accept button after Qt did, when the choice holds a file
  // of the shown folder that Qt leaves out.
  void FollowSkipped() {
    auto* model = dynamic_cast<ChooserFilterModel*>(proxyModel());
    QListView* view = List();
    QLineEdit* field = Field();
    if (model == nullptr || view == nullptr || field == nullptr) return;
    bool skipped = false;
    for (const QModelIndex& row : view->selectionModel()->selectedRows()) skipped = skipped || model->IsSkipped(row);
    if (mPickedLast && skipped && !field->hasFocus() && field->isVisible()) {
      const QString text = PickedText();
      if (field->text() != text) SetFieldQuietly(text);
    }
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* accept = buttons == nullptr ? nullptr
                          : buttons->button(acceptMode() == AcceptSave ? QDialogButtonBox::Save
                                                                       : QDialogButtonBox::Open);
    if (accept == nullptr || accept->isEnabled()) return;
    const QStringList chosen = Chosen();
    bool known = !chosen.isEmpty();
    bool anySkipped = false;
    for (const QString& file : chosen) {
      const bool isSkipped = !SkippedNameOnDisk(file).empty();
      anySkipped = anySkipped || isSkipped;
      known = known && (isSkipped || QFileInfo(file).isFile());
    }
    if (known && anySkipped) accept->setEnabled(true);
  }

  // Qt sets the accept button by its own reading of a name holding a quote: it follows the
  // name as read here.
  void FollowOwnReading() {
    bool own = false;
    const QStringList files = Chosen(&own);
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    const bool save = acceptMode() == AcceptSave;
    QPushButton* accept =
        buttons == nullptr ? nullptr : buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
    if (!own || accept == nullptr) return;
    bool named = !files.isEmpty() && (files.size() == 1 || fileMode() != ExistingFile);
    for (const QString& file : files) named = named && !QFileInfo(file).fileName().isEmpty();
    accept->setEnabled(named);
    if (save) accept->setText(named && QFileInfo(files.front()).isDir() ? tr("&Open") : mSaveLabel);
  }
  void SetSaveLabel(const QString& label) { mSaveLabel = label; }
  void FollowChoice() {
    FollowSkipped();
    FollowOwnReading();
  }

  // The scripted choice, as the user would make it: a name typed in the field, or several
  // files picked in the list.
  void TypeName(const QString& text) {
    QLineEdit* field = Field();
    if (field == nullptr) return;
    if (field->text() == text) {
      mPickedLast = false;
      Highlight();
      FollowChoice();
      return;
    }
    BeginTyping();
    field->setText(text);
  }
  void PickFiles(const QStringList& paths) {
    QListView* list = List();
    QLineEdit* field = Field();
    if (list == nullptr || field == nullptr) return;
    QItemSelection rows;
    mPicked.clear();
    for (const QString& path : paths) {
      const QModelIndex at = RowOf(path);
      if (at.isValid()) rows.select(at, at);
      mPicked.push_back(Picked(at, path));
    }
    {
      const QSignalBlocker quiet(field);
      mPicking = true;
      list->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      mPicking = false;
    }
    mPickedLast = !paths.isEmpty();
    Refresh();
  }

  // A new name to save to: one too long for its folder is said so (Qt would only keep the
  // dialog up), and one typed in the display form is measured by its bytes and taken.
  // False when the dialog stays; true when Qt's own checks are to follow.
  bool AcceptNewName(const QString& file) {
    const QFileInfo info(file);
    const std::string folder = PathOnDisk(info.absolutePath());
    const std::string name = TypedNameOnDisk(folder, info.fileName());
    if (name.empty() || OnDisk(folder + "/" + name)) return true;
    const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (most > 0 && name.size() > size_t(most)) {
      // Shortened in its middle: the whole name would run off the message.
      QString shown = FromUtf8(NameForDisplay(name));
      if (shown.size() > 60) shown = shown.left(40) + QChar(0x2026) + shown.right(16);
      RunQuestion(windowTitle().toStdString(),
                  "\u201C" + shown.toStdString() + "\u201D is too long for a file name here: it takes " +
                      std::to_string(name.size()) + " bytes, and at most " + std::to_string(most) + " are allowed.",
                  {"OK"}, 0, 0);
      return false;
    }
    if (name == QFile::encodeName(info.fileName()).toStdString()) return true;
    QDialog::accept();
    return false;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A double click or Return on a file Qt leaves out chooses it: Qt would take it for a
    // folder it cannot name and leave the shown one.
    auto* model = dynamic_cast<ChooserFilterModel*>(proxyModel());
    QModelIndex at;
    if (model != nullptr && event->type() == QEvent::MouseButtonDblClick) {
      auto* widget = qobject_cast<QWidget*>(watched);
      auto* view = widget != nullptr ? qobject_cast<QAbstractItemView*>(widget->parentWidget()) : nullptr;
      if (view != nullptr) at = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (model != nullptr && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      auto* view = qobject_cast<QAbstractItemView*>(watched);
      if (view != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) at = view->currentIndex();
    }
    if (model != nullptr && model->IsSkipped(at)) {
      accept();
      return true;
    }
    // A key reaches a list's viewport only from the editor of a row's name (the list takes its
    // own keys), and Return or Enter there has ended the editing. It ends only that: the list
    // would take it for its own while it believes nothing is edited (as a row of the folder
    // removed meanwhile has it believe), and open the row under its old name.
    if (event->type() == QEvent::KeyPress && IsViewport(watched)) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return true;
      }
    }
    if (!mPicking && IsPickingInput(event)) return Pick(watched, event);
    return QFileDialog::eventFilter(watched, event);
  }

  void accept() override {
    // The user ends the chooser before the pick was looked at after Qt's change.
    if (mCheckingPick) CheckPick();
    bool own = false;
    const QStringList files = Chosen(&own);
    bool skipped = false;
    for (const QString& file : files) skipped = skipped || !SkippedNameOnDisk(file).empty();
    if (!skipped && acceptMode() == AcceptSave && files.size() == 1 && !AcceptNewName(files.front())) return;
    // Qt's own checks would read a name taken whole its own way: such a name is checked here.
    if (!skipped && !own) return QFileDialog::accept();
    if (fileMode() == Directory) {
      if (!own) return QFileDialog::accept();
      if (files.size() == 1 && QFileInfo(files.front()).isDir()) return QDialog::accept();
      TellNotFound(tr("%1\nDirectory not found.\nPlease verify the correct directory name was given."), files);
      return;
    }
    if (acceptMode() == AcceptSave) {
      if (files.size() != 1) return;
      const QFileInfo info(files.front());
      if (!skipped && info.isDir()) {
        setDirectory(info.absoluteFilePath());
        return;
      }
      if (info.fileName().isEmpty()) return;
      if (!skipped && !info.exists()) return QDialog::accept();
      // Replacing it is asked about as Qt asks about any other file.
      if (!testOption(DontConfirmOverwrite)) {
        const QString text = tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(files.front()).fileName());
        if (RunQuestion(windowTitle().toStdString(), text.toStdString(), {"Replace", "Cancel"}, 1, 1) != 0) return;
      }
      return QDialog::accept();
    }
    if (fileMode() == ExistingFile && files.size() > 1) return;
    for (const QString& file : files) {
      if (!SkippedNameOnDisk(file).empty()) continue;
      const QFileInfo info(file);
      if (!own && !info.isFile()) return QFileDialog::accept();
      if (!info.exists()) {
        TellNotFound(tr("%1\nFile not found.\nPlease verify the correct file name was given."), {file});
        return;
      }
      if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
        if (QLineEdit* field = Field()) field->clear();
        return;
      }
    }
    QDialog::accept();
  }

 private:
  // A file named the way the user named it.
  void TellNotFound(const QString& message, const QStringList& files) {
    const QString name = files.isEmpty() ? QString() : QFileInfo(files.front()).fileName();
    RunQuestion(windowTitle().toStdString(), message.arg(name).toStdString(), {"OK"}, 0, 0);
  }

  static bool IsPickingInput(const QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
        return true;
      case QEvent::MouseMove:
        return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
      default:
        return false;
    }
  }

  // The user's input to the list goes through while Qt's rewriting of the field cannot set
  // off its reading of the field; the rows selected then are the user's pick.
  bool Pick(QObject* watched, QEvent* event) {
    QListView* list = List();
    const QPointer<QLineEdit> field = Field();
    if (list == nullptr || field == nullptr) return QFileDialog::eventFilter(watched, event);
    const QModelIndexList before = list->selectionModel()->selectedRows();
    const QPointer<HostFileDialog> self(this);
    const bool wasBlocked = field->blockSignals(true);
    mPicking = true;
    QCoreApplication::sendEvent(watched, event);
    if (field != nullptr) field->blockSignals(wasBlocked);
    // The event has been through the view and, where it ignored it, its parents.
    event->accept();
    if (self == nullptr) return true;
    mPicking = false;
    const QModelIndexList after = list->selectionModel()->selectedRows();
    const QSet<QModelIndex> selected(after.begin(), after.end());
    if (QSet<QModelIndex>(before.begin(), before.end()) != selected) {
      // The rows still picked keep their order; the rows added follow.
      std::vector<PickedRow> picked;
      QSet<QModelIndex> kept;
      for (const PickedRow& row : mPicked) {
        const QModelIndex now = RowNow(row);
        if (now.isValid() && selected.contains(now) && !kept.contains(now)) {
          picked.push_back(row);
          kept.insert(now);
        }
      }
      for (const QModelIndex& row : after) {
        if (!kept.contains(row))
          picked.push_back(Picked(row, row.data(QFileSystemModel::FilePathRole).toString()));
      }
      mPicked = std::move(picked);
      // Nothing picked: the text in the field stands.
      mPickedLast = !mPicked.empty();
      if (isVisible()) Refresh();
    }
    return true;
  }

  bool IsViewport(const QObject* watched) const {
    for (const char* name : {"listView", "treeView"}) {
      auto* view = findChild<QAbstractItemView*>(QString::fromLatin1(name));
      if (view != nullptr && view->viewport() == watched) return true;
    }
    return false;
  }

  // A pick of the file at path, listed at row (or not listed): Qt's rows are held as rows, the
  // files Qt leaves out (listed here, by their display form) by their paths.
  PickedRow Picked(const QModelIndex& row, const QString& path) const {
    auto* model = dynamic_cast<ChooserFilterModel*>(proxyModel());
    if (row.isValid() && (model == nullptr || !model->IsSkipped(row))) return PickedRow{row, {}};
    return PickedRow{{}, path};
  }

  // The row listing a pick now, or none.
  QModelIndex RowNow(const PickedRow& row) const {
    if (row.row.isValid()) return row.row;
    return row.unlisted.isEmpty() ? QModelIndex() : RowOf(row.unlisted);
  }

  // The paths of the files picked as they are named now, in the order picked; a file gone from
  // the folder names nothing.
  QStringList PickedPaths() const {
    QStringList paths;
    for (const PickedRow& row : mPicked) {
      if (Gone(row)) continue;
      paths << (row.row.isValid() ? row.row.data(QFileSystemModel::FilePathRole).toString() : row.unlisted);
    }
    return paths;
  }

  // The rows listing the picks now.
  QSet<QModelIndex> PickedRows() const {
    QSet<QModelIndex> rows;
    for (const PickedRow& row : mPicked) {
      if (const QModelIndex now = RowNow(row); now.isValid()) rows.insert(now);
    }
    return rows;
  }

  // Whether the list's selection is the rows picked that are still listed.
  bool SelectionIsPick() const {
    QListView* list = List();
    if (list == nullptr) return false;
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return QSet<QModelIndex>(rows.begin(), rows.end()) == PickedRows();
  }

  // After a pick: the field shows the files picked as Qt would, and Qt sets its accept
  // button by it, while its reading of the field selects nothing the user did not.
  void Refresh() {
    QLineEdit* field = Field();
    QListView* list = List();
    if (field == nullptr || list == nullptr) return;
    const QString text = PickedText();
    // A pick whose files have all gone from the folder names nothing.
    if ((!text.isEmpty() || (mPickedLast && PickedPaths().isEmpty())) && field->text() != text) {
      const QSignalBlocker quiet(field);
      field->setText(text);
    }
    {
      const QSignalBlocker quiet(list->selectionModel());
      mQuiet = true;
      emit field->textChanged(field->text());
      mQuiet = false;
    }
    Highlight();
    FollowChoice();
  }

  // The text Qt shows for the files picked: their names, quoted when there are several.
  QString PickedText() const {
    auto* model = dynamic_cast<ChooserFilterModel*>(proxyModel());
    QStringList names;
    for (const QString& path : PickedPaths()) {
      const QModelIndex at = RowOf(path);
      const bool skipped = model != nullptr && model->IsSkipped(at);
      if (skipped || !QFileInfo(path).isDir()) names << QFileInfo(path).fileName();
    }
    if (names.size() > 1) {
      for (QString& name : names) name = QLatin1Char('"') + name + QLatin1Char('"');
    }
    return names.join(QLatin1Char(' '));
  }

  // Typing begins: Qt's reading of the text selects in the list without rewriting the field;
  // what the answer is gets highlighted once the text has changed.
  void BeginTyping() {
    mPickedLast = false;
    if (mTyping) return;
    if (QListView* list = List()) {
      mTyping = true;
      mSelectionWasBlocked = list->selectionModel()->blockSignals(true);
    }
  }

  void FieldChanged() {
    if (mQuiet) return;
    QListView* list = List();
    const bool typed = mTyping;
    if (mTyping) {
      mTyping = false;
      if (list != nullptr) list->selectionModel()->blockSignals(mSelectionWasBlocked);
    }
    // Qt lists the rows picked again (in the list's order) when their rows move: the pick
    // holds, and the field shows it in the order picked. Qt lists the rows it selected itself
    // as rows picked go from the folder: whether the pick holds is seen once that is through.
    if (!typed && mPickedLast) {
      if (SelectionIsPick()) {
        const QString text = PickedText();
        if (!text.isEmpty() && Field()->text() != text) SetFieldQuietly(text);
        FollowChoice();
        return;
      }
      CheckPickLater();
      return;
    }
    // Any other change of the field (the proposed name, Qt emptying it) counts as typed too.
    mPickedLast = false;
    if (list != nullptr) {
      list->viewport()->update();
      if (auto* tree = findChild<QAbstractItemView*>(QStringLiteral("treeView"))) tree->viewport()->update();
    }
    Highlight();
    FollowChoice();
  }

  // A selection Qt changed itself, such as when it lists another folder, ends a pick that no
  // longer holds.
  //
  // A picked row leaves the selection before it leaves the folder: whether the pick still
  // holds is seen once the folder's change is through.
  void SelectionChanged() {
    if (mQuiet || mPicking) return;
    if (mPickedLast && !SelectionIsPick()) CheckPickLater();
    FollowChoice();
  }

  void CheckPickLater() {
    if (mCheckingPick) return;
    mCheckingPick = true;
    QTimer::singleShot(0, this, [this] {
      if (mCheckingPick) CheckPick();
    });
  }

  // After Qt changed the selection: a pick whose files have gone from the folder is what is left
  // of it (Qt moves the selection on to a row nobody picked); any other change ends it.
  void CheckPick() {
    mCheckingPick = false;
    if (!mPickedLast) return;
    const bool went = std::erase_if(mPicked, [this](const PickedRow& row) { return Gone(row); }) > 0;
    if (!SelectionIsPick()) {
      if (!went) {
        mPickedLast = false;
        FollowChoice();
        return;
      }
      QItemSelection rows;
      for (const QModelIndex& row : PickedRows()) rows.select(row, row);
      SelectQuietly(rows);
    }
    Refresh();
  }

  // Whether the file of a pick has gone from the folder.
  bool Gone(const PickedRow& row) const {
    if (row.row.isValid()) return false;
    if (row.unlisted.isEmpty()) return true;
    return !QFileInfo::exists(row.unlisted) && SkippedNameOnDisk(row.unlisted).empty();
  }

  // The row of the shown folder listing path, or none.
  QModelIndex RowOf(const QString& path) const {
    QListView* list = List();
    auto* files = qobject_cast<QFileSystemModel*>(proxyModel() != nullptr ? proxyModel()->sourceModel() : nullptr);
    if (list == nullptr || files == nullptr || proxyModel() == nullptr) return {};
    const QString cleaned = QDir::cleanPath(path);
    QModelIndex at = proxyModel()->mapFromSource(files->index(cleaned));
    if (at.isValid() && at.parent() == list->rootIndex()) return at;
    // A file Qt leaves out is listed after the others.
    const QModelIndex folder = list->rootIndex();
    for (int row = proxyModel()->rowCount(folder) - 1; row >= 0; --row) {
      at = proxyModel()->index(row, 0, folder);
      auto* model = dynamic_cast<ChooserFilterModel*>(proxyModel());
      if (model == nullptr || !model->IsSkipped(at)) break;
      if (QDir::cleanPath(at.data(QFileSystemModel::FilePathRole).toString()) == cleaned) return at;
    }
    return {};
  }

  // The list highlights only the files of the answer that it lists, when they are read here,
  // and the file of one plain name typed: Qt's reading of a typed name prefers what the list
  // highlights, which its completion of the name leaves behind while the field has no focus.
  void Highlight() {
    bool own = false;
    QStringList files = Chosen(&own);
    const QLineEdit* field = Field();
    if (!own && !mPickedLast && field != nullptr && !field->text().isEmpty()) {
      files = QStringList{TypedPath(field->text(), directory().absolutePath(), {})};
    } else if (!own) {
      return;
    }
    QItemSelection rows;
    for (const QString& file : files) {
      const QModelIndex at = RowOf(file);
      if (at.isValid()) rows.select(at, at);
    }
    SelectQuietly(rows);
  }

  // Selects rows alone, unseen by Qt's reading of a selection.
  void SelectQuietly(const QItemSelection& rows) {
    QListView* list = List();
    if (list == nullptr) return;
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndexList now = selection->selectedRows();
    const QModelIndexList wanted = rows.indexes();
    QSet<QModelIndex> wantedRows;
    for (const QModelIndex& at : wanted) wantedRows.insert(at.siblingAtColumn(0));
    if (QSet<QModelIndex>(now.begin(), now.end()) == wantedRows) return;
    {
      const QSignalBlocker quiet(selection);
      selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    list->viewport()->update();
    if (auto* tree = findChild<QAbstractItemView*>(QStringLiteral("treeView"))) tree->viewport()->update();
  }

  void SetFieldQuietly(const QString& text) {
    QLineEdit* field = Field();
    QListView* list = List();
    if (field == nullptr || list == nullptr) return;
    const QSignalBlocker quiet(list->selectionModel());
    mQuiet = true;
    field->setText(text);
    mQuiet = false;
  }

  QString mSaveLabel;              // the accept button's text in a save chooser
  bool mPickedLast = false;        // the user's last act picked rows in the list, rather than typed
  std::vector<PickedRow> mPicked;  // the rows picked, in the order picked
  bool mPicking = false;           // the user's input to the list is going through
  bool mCheckingPick = false;      // whether the pick holds is to be seen
  bool mTyping = false;            // the field's text is changing by the user's typing
  bool mSelectionWasBlocked = false;
  bool mQuiet = false;  // the dialog itself changes the field or the list
};

// The name field's completion list stays up over a dialog that a key ended; it goes with it.
void HideCompletions(QFileDialog& dialog) {
  for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
    if (QAbstractItemView* popup = completer->popup()) popup->hide();
  }
}

// A finished sheet goes at the next turn of the event loop (a nested loop included), while the
// folders its state is written to are still those of its owner.
void DisposeSheetDialog(QFileDialog* dialog) {
  QTimer::singleShot(0, [dialog = QPointer<QFileDialog>(dialog)] { delete dialog.data(); });
}

void SetUpFileDialog(HostFileDialog& dialog, const FileChooserRequest& request) {
  FollowConfigFolder();
  // The Qt dialog, not the desktop's: only it takes the program's filter.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (!request.title.empty()) dialog.setWindowTitle(FromUtf8(request.title));
  if (!request.acceptLabel.empty()) dialog.setLabelText(QFileDialog::Accept, FromUtf8(request.acceptLabel));
  if (!request.cancelLabel.empty()) dialog.setLabelText(QFileDialog::Reject, FromUtf8(request.cancelLabel));
  if (!request.folder.empty()) dialog.setDirectory(FromUtf8(request.folder));
  // A folder chooser lists folders only, as its "Directories" kind says.
  const bool folders = request.kind == FileChooserKind::ChooseFolder;
  QDir::Filters filters = (folders ? QDir::Filters() : QDir::Filters(QDir::AllEntries)) | QDir::AllDirs |
                          QDir::NoDotAndDotDot;
  if (request.showHidden) filters |= QDir::Hidden;
  dialog.setFilter(filters);
  switch (request.kind) {
    case FileChooserKind::OpenFiles:
    case FileChooserKind::ChooseFile:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
      break;
    case FileChooserKind::ChooseFolder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
    case FileChooserKind::SaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmReplace);
      dialog.SetSaveLabel(request.acceptLabel.empty() ? QFileDialog::tr("&Save")
                                                      : FromUtf8(request.acceptLabel));
      if (!request.saveName.empty()) dialog.selectFile(FromUtf8(request.saveName));
      break;
  }
  if (!request.typeNames.empty()) {
    QStringList names;
    for (const std::string& name : request.typeNames) names << FromUtf8(name) + QStringLiteral(" (*)");
    dialog.setNameFilters(names);
    if (request.typeIndex >= 0 && size_t(request.typeIndex) < request.typeNames.size()) {
      dialog.selectNameFilter(names[request.typeIndex]);
    }
  }
  auto* model = new ChooserFilterModel(&dialog, request.shows, request.kind != FileChooserKind::ChooseFolder,
                                       request.showHidden);
  dialog.setProxyModel(model);
  if (auto* files = qobject_cast<QFileSystemModel*>(model->sourceModel())) {
    QObject::connect(files, &QFileSystemModel::rootPathChanged, model,
                     [model](const QString& folder) { model->ListSkipped(folder); });
  }
  model->ListSkipped(dialog.directory().absolutePath());
  dialog.Watch();
}

FileChooserAnswer AnswerOf(HostFileDialog& dialog, const FileChooserRequest& request, int result) {
  FileChooserAnswer answer;
  if (!request.typeNames.empty()) {
    const int index = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    if (index != request.typeIndex) answer.typeIndex = index;
  }
  if (result != QDialog::Accepted) return answer;
  for (const QString& file : dialog.Chosen()) {
    const QFileInfo chosen(file);
    const std::string skipped = SkippedNameOnDisk(chosen.absoluteFilePath());
    if (!skipped.empty()) {
      answer.paths.push_back(skipped);
    } else if (request.kind == FileChooserKind::SaveFile) {
      // Only the folder: a new name is never taken for another file the dialog did not
      // show, which it would replace without asking.
      const std::string folder = PathOnDisk(chosen.absolutePath());
      answer.paths.push_back((folder == "/" ? "" : folder) + "/" + TypedNameOnDisk(folder, chosen.fileName()));
    } else {
      answer.paths.push_back(PathOnDisk(chosen.absoluteFilePath()));
    }
  }
  answer.accepted = !answer.paths.empty();
  if (answer.accepted && request.kind == FileChooserKind::SaveFile) {
    struct stat status;
    answer.replacing = ::stat(answer.paths.front().c_str(), &status) == 0;
  }
  return answer;
}

// Whether the user could have ended the chooser with these paths.
bool ScriptIsChoosable(const FileChooserRequest& request, const std::vector<std::string>& paths) {
  if (paths.empty() || (paths.size() > 1 && !request.multiple)) return false;
  for (const std::string& path : paths) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!p.is_absolute()) return false;
    if (request.kind == FileChooserKind::SaveFile) {
      if (!std::filesystem::is_directory(p.parent_path(), ec) || std::filesystem::is_directory(p, ec)) return false;
      continue;
    }
    const bool folder = std::filesystem::is_directory(p, ec);
    if (!std::filesystem::exists(p, ec)) return false;
    if (folder != (request.kind == FileChooserKind::ChooseFolder)) return false;
    if (request.shows && !request.shows(path, folder)) return false;
  }
  return true;
}

// Plays a script in the open dialog: the kind first, then the paths as the user would give
// them (one name typed, several files picked in the list), then the button.
void PlayFileScript(HostFileDialog& dialog, const FileChooserRequest& request, const FileScript& script) {
  if (script.typeIndex >= 0 && script.typeIndex < dialog.nameFilters().size()) {
    dialog.selectNameFilter(dialog.nameFilters()[script.typeIndex]);
  }
  if (!ScriptIsChoosable(request, script.paths)) {
    static_cast<QDialog&>(dialog).done(QDialog::Rejected);
    return;
  }
  const std::filesystem::path first(script.paths.front());
  dialog.setDirectory(FromUtf8(first.parent_path().string()));
  QStringList names;
  // A name that is not UTF-8 is given as the chooser shows it, as a user would pick or type it.
  for (const std::string& path : script.paths) {
    const std::filesystem::path p(path);
    const std::string leaf = p.filename().string();
    names << (IsValidUTF8(leaf) ? FromUtf8(path) : FromUtf8(p.parent_path().string() + "/" + NameForDisplay(leaf)));
  }
  if (names.size() == 1) {
    dialog.TypeName(names.front());
  } else {
    dialog.PickFiles(names);
  }
  static_cast<QDialog&>(dialog).done(QDialog::Accepted);
}

struct OpenSheet {
  QPointer<HostFileDialog> dialog;
  FileChooserRequest request;
  std::function<void(const FileChooserAnswer&)> done;
  bool answered = false;  // ended; the answer waits for the next turn of the event loop
};

std::map<int, OpenSheet>& Sheets() {
  static std::map<int, OpenSheet> sheets;
  return sheets;
}

int gNextSheet = 1;

// Marks the questions RunQuestion asks, which take their scripted answers themselves.
constexpr char kOwnQuestion[] = "hostOwnQuestion";

std::deque<int>& QuestionScripts() {
  static std::deque<int> scripts;
  return scripts;
}

std::string& LastQuestion() {
  static std::string text;
  return text;
}

bool TakeFileScript(FileScript* script) {
  if (FileScripts().empty()) return false;
  *script = FileScripts().front();
  FileScripts().pop_front();
  return true;
}

// A chooser takes the focus while it runs; the window that had it gets it back.
class StKeepActiveWindow {
 public:
  StKeepActiveWindow() : mWindow(QApplication::activeWindow()) {}
  ~StKeepActiveWindow() {
    if (mWindow != nullptr && QApplication::activeWindow() != mWindow) {
      mWindow->activateWindow();
    }
  }
  StKeepActiveWindow(const StKeepActiveWindow&) = delete;
  StKeepActiveWindow& operator=(const StKeepActiveWindow&) = delete;

 private:
  QPointer<QWidget> mWindow;
};

}  // namespace

// Qt's file dialog keeps its own state in the user's configuration folder, whose path Qt
// reads once per process. Point it at the folder the program's preferences use now.
void FollowConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else if (home != nullptr && home[0] == '/') {
    folder = std::string(home) + "/.config";
  } else {
    return;
  }
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FromUtf8(folder));
}

int RunPopupMenu(const std::vector<PopupItem>& items, HostPoint global, int current) {
  EnsureApplication();
  LastItems() = items;
  ++gPopupsShown;
  const bool scripted = !PopupScripts().empty();
  const int script = scripted ? PopupScripts().front() : -1;
  if (scripted) PopupScripts().pop_front();
  if (!scripted && IsHeadless()) return -1;

  QMenu menu;
  std::vector<QAction*> actions;
  int chosen = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    QAction* action = nullptr;
    if (items[i].separator) {
      action = menu.addSeparator();
    } else {
      action = menu.addAction(QString::fromUtf8(items[i].text.c_str()));
      action->setEnabled(items[i].enabled);
      action->setCheckable(items[i].checked);
      action->setChecked(items[i].checked);
      QObject::connect(action, &QAction::triggered, [&chosen, i] { chosen = int(i); });
    }
    actions.push_back(action);
  }
  if (scripted) {
    QTimer::singleShot(0, &menu, [&menu, &actions, &items, script] {
      if (script >= 0 && size_t(script) < actions.size() && !items[size_t(script)].separator &&
          actions[size_t(script)]->isEnabled()) {
        menu.setActiveAction(actions[size_t(script)]);
        actions[size_t(script)]->trigger();
      }
      menu.close();
    });
  }
  QAction* at = current >= 0 && size_t(current) < actions.size() ? actions[size_t(current)] : nullptr;
  const StKeepActiveWindow keep;
  menu.exec(QPoint(global.x, global.y), at);
  return chosen;
}

bool RunColorChooser(HostColor initial, const std::string& title, HostColor* chosen) {
  EnsureApplication();
  const bool scripted = !ColorScripts().empty();
  const ColorScript script = scripted ? ColorScripts().front() : ColorScript{false, 0};
  if (scripted) ColorScripts().pop_front();
  if (!scripted && IsHeadless()) return false;

  QColorDialog dialog(QColor::fromRgb(initial));
  dialog.setWindowTitle(QString::fromUtf8(title.c_str()));
  const StKeepActiveWindow keep;
  if (scripted) {
    QTimer::singleShot(0, &dialog, [&dialog, script] {
      if (script.accept) {
        dialog.setCurrentColor(QColor::fromRgb(script.color));
        dialog.accept();
      } else {
        dialog.reject();
      }
    });
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  if (chosen != nullptr) *chosen = dialog.currentColor().rgb();
  return true;
}

FileChooserAnswer RunFileChooser(const FileChooserRequest& request) {
  EnsureApplication();
  LastFileRequest() = request;
  ++gFileChoosersShown;
  gLastFileChooserSheet = false;
  FileScript script;
  const bool scripted = TakeFileScript(&script);
  const std::function<void()> act = scripted ? nullptr : std::exchange(gNextChooserAct, nullptr);
  if (!scripted && !act && IsHeadless()) return FileChooserAnswer{};

  HostFileDialog dialog;
  SetUpFileDialog(dialog, request);
  gLastSheet = &dialog;
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] { HideCompletions(dialog); });
  if (scripted) {
    QTimer::singleShot(0, &dialog, [&dialog, &request, script] { PlayFileScript(dialog, request, script); });
  } else if (act) {
    // What the test leaves up ends cancelled, or it would wait for a user who is not there.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
      act();
      if (dialog.isVisible()) dialog.reject();
    });
  }
  const StKeepActiveWindow keep;
  const int result = dialog.exec();
  return AnswerOf(dialog, request, result);
}

int OpenFileChooserSheet(const FileChooserRequest& request, HostWindow* parent,
                         std::function<void(const FileChooserAnswer&)> done) {
  EnsureApplication();
  LastFileRequest() = request;
  ++gFileChoosersShown;
  gLastFileChooserSheet = true;
  FileScript script;
  const bool scripted = TakeFileScript(&script);

  const int id = gNextSheet++;
  auto* dialog = new HostFileDialog(parent != nullptr ? WindowWidget(*parent) : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  SetUpFileDialog(*dialog, request);
  dialog->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  Sheets()[id] = OpenSheet{dialog, request, std::move(done)};
  gLastSheet = dialog;
  QObject::connect(dialog, &QDialog::finished, dialog, [id](int result) {
    auto it = Sheets().find(id);
    if (it == Sheets().end() || it->second.answered) return;
    it->second.answered = true;
    HostFileDialog& ended = *it->second.dialog;
    const FileChooserAnswer answer = AnswerOf(ended, it->second.request, result);
    DetachFilter(&ended);
    HideCompletions(ended);
    // The key or click that ended the sheet is still on its way through the dialog (its
    // completer's event filter included): what the answer sets off (an alert, a nested
    // event loop, the dialog's deletion) waits until it is through.
    QTimer::singleShot(0, qApp, [id, answer] {
      auto waiting = Sheets().find(id);
      if (waiting == Sheets().end()) return;  // closed meanwhile, without an answer
      OpenSheet sheet = std::move(waiting->second);
      Sheets().erase(waiting);
      DisposeSheetDialog(sheet.dialog);
      if (sheet.done) sheet.done(answer);
    });
  });
  if (scripted) {
    QTimer::singleShot(0, dialog, [dialog, id, script] {
      auto it = Sheets().find(id);
      if (it != Sheets().end()) PlayFileScript(*dialog, it->second.request, script);
    });
  } else if (IsHeadless() && !std::exchange(gNextSheetWaits, false)) {
    // Nobody can answer a sheet that is not seen: it ends cancelled.
    QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->done(QDialog::Rejected); });
  } else {
    dialog->open();
  }
  return id;
}

void CloseFileChooserSheet(int sheet) {
  auto it = Sheets().find(sheet);
  if (it == Sheets().end()) return;
  QPointer<HostFileDialog> dialog = it->second.dialog;
  Sheets().erase(it);
  if (dialog != nullptr) {
    DetachFilter(dialog);
    HideCompletions(*dialog);
    dialog->hide();
    DisposeSheetDialog(dialog);
  }
}

int RunQuestion(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                int defaultButton, int escapeButton) {
  EnsureApplication();
  LastQuestion() = text;
  const bool scripted = !QuestionScripts().empty();
  const int script = scripted ? QuestionScripts().front() : escapeButton;
  if (scripted) QuestionScripts().pop_front();
  if (!scripted && IsHeadless()) return escapeButton;

  QMessageBox box;
  box.setProperty(kOwnQuestion, true);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(FromUtf8(title));
  box.setText(FromUtf8(text));
  std::vector<QPushButton*> pushButtons;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const QMessageBox::ButtonRole role = int(i) == escapeButton  ? QMessageBox::RejectRole
                                         : int(i) == defaultButton ? QMessageBox::AcceptRole
                                                                   : QMessageBox::DestructiveRole;
    pushButtons.push_back(box.addButton(FromUtf8(buttons[i]), role));
  }
  if (defaultButton >= 0 && size_t(defaultButton) < pushButtons.size()) box.setDefaultButton(pushButtons[size_t(defaultButton)]);
  if (escapeButton >= 0 && size_t(escapeButton) < pushButtons.size()) box.setEscapeButton(pushButtons[size_t(escapeButton)]);
  if (scripted) {
    QTimer::singleShot(0, &box, [&box, &pushButtons, script] {
      if (script >= 0 && size_t(script) < pushButtons.size()) {
        pushButtons[size_t(script)]->click();
      } else {
        box.reject();
      }
    });
  }
  const StKeepActiveWindow keep;
  box.exec();
  for (size_t i = 0; i < pushButtons.size(); ++i) {
    if (box.clickedButton() == pushButtons[i]) return int(i);
  }
  return escapeButton;
}

namespace ChooserTesting {

namespace {

// Answers Qt's own questions (a QMessageBox a chooser runs) from the scripts, once shown.
class QtQuestionAnswerer : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = event->type() == QEvent::Show ? qobject_cast<QMessageBox*>(watched) : nullptr;
    if (box == nullptr || box->property(kOwnQuestion).toBool() || QuestionScripts().empty()) return false;
    const int script = QuestionScripts().front();
    QuestionScripts().pop_front();
    LastQuestion() = box->text().toStdString();
    QTimer::singleShot(0, box, [box, script] {
      std::vector<QMessageBox::StandardButton> kinds;
      for (QAbstractButton* button : box->buttons()) {
        if (box->standardButton(button) != QMessageBox::NoButton)
          kinds.push_back(box->standardButton(button));
      }
      std::sort(kinds.begin(), kinds.end());
      if (script >= 0 && size_t(script) < kinds.size()) {
        box->button(kinds[size_t(script)])->click();
      } else {
        box->reject();
      }
    });
    return false;
  }
};

}  // namespace

void ScriptQuestionAnswer(int button) {
  EnsureApplication();
  static QPointer<QtQuestionAnswerer> answerer;
  if (answerer == nullptr) {
    answerer = new QtQuestionAnswerer;
    answerer->setParent(qApp);
    qApp->installEventFilter(answerer);
  }
  QuestionScripts().push_back(button);
}

void LetNextSheetWait() { gNextSheetWaits = true; }

void ActInNextChooser(std::function<void()> act) { gNextChooserAct = std::move(act); }

namespace {

// Presses keys, each in the widget that target() names at the time, as the window system
// delivers them: a key the widget ignores goes on to its parents.
void PressKeys(const std::string& keys, const std::function<QWidget*()>& target) {
  for (const QChar c : QString::fromUtf8(keys.data(), qsizetype(keys.size()))) {
    QWidget* widget = target();
    if (widget == nullptr) continue;
    const int key = c == QLatin1Char('\r')   ? int(Qt::Key_Return)
                    : c == QLatin1Char('\b') ? int(Qt::Key_Backspace)
                                             : int(c.toUpper().unicode());
    const QPointer<QWidget> pressed = widget;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(widget, &press);
    // The press may have ended the dialog that held the widget.
    if (pressed != nullptr) {
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(pressed, &release);
    }
  }
}

}  // namespace

void TypeInFileChooser(const std::string& keys) {
  PressKeys(keys, [] {
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr && gLastSheet != nullptr) {
      for (QLineEdit* field : gLastSheet->findChildren<QLineEdit*>()) {
        if (field->completer() != nullptr) target = field;
      }
    }
    return target != nullptr ? target : QApplication::focusWidget();
  });
}

void TypeInFocus(const std::string& keys) {
  PressKeys(keys, [] {
    // A window takes keys in the widget that has its focus, active or not.
    QWidget* popup = QApplication::activePopupWidget();
    if (popup != nullptr) return popup;
    if (gLastSheet != nullptr && gLastSheet->isVisible() && gLastSheet->focusWidget() != nullptr) {
      return gLastSheet->focusWidget();
    }
    return QApplication::focusWidget();
  });
}

bool PopupShown() { return QApplication::activePopupWidget() != nullptr; }

std::string LastQuestionText() { return LastQuestion(); }

namespace {

// The view of the last sheet that the user sees: the list or the detail view.
QAbstractItemView* SheetView() {
  if (gLastSheet == nullptr) return nullptr;
  for (const char* name : {"listView", "treeView"}) {
    auto* view = gLastSheet->findChild<QAbstractItemView*>(QString::fromLatin1(name));
    if (view != nullptr && view->isVisible()) return view;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> FileChooserListing() {
  std::vector<std::string> names;
  QAbstractItemView* view = SheetView();
  if (view == nullptr) return names;
  const QModelIndex folder = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(folder); ++row) {
    names.push_back(view->model()->index(row, 0, folder).data().toString().toStdString());
  }
  return names;
}

std::vector<std::string> FileChooserHighlighted() {
  std::vector<std::string> names;
  QAbstractItemView* view = SheetView();
  if (view == nullptr) return names;
  for (const QModelIndex& row : view->selectionModel()->selectedRows()) {
    if (row.parent() == view->rootIndex()) names.push_back(row.data().toString().toStdString());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The row of view's shown folder listed as name, or none.
QModelIndex ListedRow(QAbstractItemView* view, const std::string& name) {
  if (view == nullptr) return {};
  const QModelIndex folder = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(folder); ++row) {
    const QModelIndex item = view->model()->index(row, 0, folder);
    if (item.data().toString().toStdString() == name) return item;
  }
  return {};
}

void SendClick(QWidget* widget, QPointF at, Qt::KeyboardModifiers held) {
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, held);
  QCoreApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, held);
  QCoreApplication::sendEvent(widget, &release);
}

}  // namespace

bool ClickInFileChooser(const std::string& name, int clicks, bool adding) {
  QAbstractItemView* view = SheetView();
  const QModelIndex item = ListedRow(view, name);
  if (!item.isValid()) return false;
  view->scrollTo(item);
  const QPointF at = view->visualRect(item).center();
  view->setFocus(Qt::MouseFocusReason);
  const Qt::KeyboardModifiers held = adding ? Qt::ControlModifier : Qt::NoModifier;
  SendClick(view->viewport(), at, held);
  if (clicks == 2) {
    const QPointer<QWidget> viewport = view->viewport();
    const QPointF global = viewport->mapToGlobal(at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, held);
    QCoreApplication::sendEvent(viewport, &twice);
    // The double click may have ended the chooser.
    if (viewport != nullptr) {
      QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, held);
      QCoreApplication::sendEvent(viewport, &release);
    }
  }
  return true;
}

bool EditNameInFileChooser(const std::string& name) {
  QAbstractItemView* view = SheetView();
  const QModelIndex row = ListedRow(view, name);
  if (!row.isValid()) return false;
  view->scrollTo(row);
  view->setCurrentIndex(row);
  view->edit(row);
  // The editor has the chooser's focus once it is open.
  QWidget* focus = gLastSheet->focusWidget();
  return focus != nullptr && view->viewport()->isAncestorOf(focus);
}

bool ClickNewFolderInFileChooser() {
  auto* button = gLastSheet != nullptr
                     ? gLastSheet->findChild<QToolButton*>(QStringLiteral("newFolderButton"))
                     : nullptr;
  if (button == nullptr || !button->isVisible() || !button->isEnabled()) return false;
  SendClick(button, QRectF(button->rect()).center(), Qt::NoModifier);
  return true;
}

bool FileChooserInDetailView() {
  return gLastSheet != nullptr && gLastSheet->viewMode() == QFileDialog::Detail;
}

std::string FileChooserFolder() {
  return gLastSheet != nullptr ? gLastSheet->directory().absolutePath().toStdString() : std::string();
}

void ScriptFileChoice(const std::vector<std::string>& paths, int typeIndex) {
  FileScripts().push_back(FileScript{paths, typeIndex});
}

FileChooserRequest LastFileChooserRequest() { return LastFileRequest(); }

bool LastFileChooserWasSheet() { return gLastFileChooserSheet; }

int FileChoosersShown() { return gFileChoosersShown; }

void ScriptPopupChoice(int item) { PopupScripts().push_back(item); }

void ScriptColorChoice(bool accept, HostColor color) { ColorScripts().push_back(ColorScript{accept, color}); }

void ClearScripts() {
  PopupScripts().clear();
  ColorScripts().clear();
  FileScripts().clear();
  QuestionScripts().clear();
}

std::vector<PopupItem> LastPopupItems() { return LastItems(); }

int PopupMenusShown() { return gPopupsShown; }

}  // namespace ChooserTesting

}  // namespace host

#include "kit/dialog_template.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The resources live in this static library; nothing else references them, so they are registered by hand.
static void RegisterResources() { Q_INIT_RESOURCE(torvel); }

namespace torvel::gui {

void EnsureResources() {
  static const bool registered = (RegisterResources(), true);
  (void)registered;
}

namespace {

struct Resources {
  QHash<int, DialogTemplate> dialogs;
  QHash<int, MenuTemplate> menus;
  QHash<int, QString> strings;
};

ControlKind KindOf(const QString& name) {
  static const QHash<QString, ControlKind> kinds = {
      {"static", ControlKind::Static},     {"bitmap", ControlKind::Bitmap},     {"icon", ControlKind::Icon},
      {"button", ControlKind::Button},     {"defbutton", ControlKind::DefButton},
      {"checkbox", ControlKind::CheckBox}, {"edit", ControlKind::Edit},         {"combo", ControlKind::Combo},
      {"group", ControlKind::Group},       {"listview", ControlKind::ListView}, {"progress", ControlKind::Progress}};
  const auto it = kinds.find(name);
  if (it == kinds.end()) qFatal("dialogs.json: unknown control kind %s", qPrintable(name));
  return *it;
}

ControlTemplate ControlOf(const QJsonObject& o) {
  ControlTemplate c;
  c.id = o.value("id").toInt(-1);
  c.kind = KindOf(o.value("kind").toString());
  c.text = o.value("text").toString();
  c.picture = o.value("picture").toString();
  c.rect = QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("w").toInt(), o.value("h").toInt());
  for (const auto& item : o.value("items").toArray()) c.items << item.toString();
  c.hidden = o.value("hidden").toBool();
  c.disabled = o.value("disabled").toBool();
  c.readOnly = o.value("readonly").toBool();
  c.editable = o.value("editable").toBool();
  return c;
}

Resources Load() {
  EnsureResources();
  QFile file(":/torvel/dialogs.json");
  if (!file.open(QIODevice::ReadOnly)) qFatal("dialogs.json is missing from the resources");
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (doc.isNull()) qFatal("dialogs.json: %s", qPrintable(error.errorString()));
  const QJsonObject root = doc.object();

  Resources r;
  const QJsonObject dialogs = root.value("dialogs").toObject();
  for (auto it = dialogs.begin(); it != dialogs.end(); ++it) {
    const QJsonObject o = it.value().toObject();
    DialogTemplate d;
    d.id = it.key().toInt();
    d.caption = o.value("caption").toString();
    d.width = o.value("width").toInt();
    d.height = o.value("height").toInt();
    d.fontPoints = o.value("font").toInt(9);
    d.sunken = o.value("sunken").toBool();
    for (const auto& c : o.value("controls").toArray()) d.controls << ControlOf(c.toObject());
    r.dialogs.insert(d.id, d);
  }
  const QJsonObject menus = root.value("menus").toObject();
  for (auto it = menus.begin(); it != menus.end(); ++it) {
    const QJsonObject o = it.value().toObject();
    MenuTemplate m;
    m.title = o.value("title").toString();
    for (const auto& item : o.value("items").toArray())
      m.items << MenuItemTemplate{item.toObject().value("id").toInt(), item.toObject().value("text").toString()};
    r.menus.insert(it.key().toInt(), m);
  }
  const QJsonObject strings = root.value("strings").toObject();
  for (auto it = strings.begin(); it != strings.end(); ++it) r.strings.insert(it.key().toInt(), it.value().toString());
  return r;
}

const Resources& All() {
  static const Resources resources = Load();
  return resources;
}

}  // namespace

const DialogTemplate& Dialog(int id) {
  const auto it = All().dialogs.find(id);
  if (it == All().dialogs.end()) qFatal("no dialog template %d", id);
  return *it;
}

const MenuTemplate& Menu(int id) {
  const auto it = All().menus.find(id);
  if (it == All().menus.end()) qFatal("no menu %d", id);
  return *it;
}

QString String(int id) { return All().strings.value(id); }

}  // namespace torvel::gui

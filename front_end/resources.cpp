// The resource table: the resources linked into the executable (see embedded_engine.cpp) and
// any filed while the program runs, looked up by id and case-insensitive type name.
#include "front_end/resources.h"

#include "front_end/embedded_engine.h"

#include <map>
#include <mutex>
#include <utility>

namespace twigsnip {
namespace {

using Key = std::pair<QString, int>;  // type name in capitals, id

// Type names are filed in capitals and compared in capitals; only ASCII letters are folded.
QString FoldTypeName(const QString& type_name) {
  QString folded = type_name;
  for (QChar& c : folded)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
  return folded;
}

struct Table {
  std::mutex lock;
  std::map<Key, QByteArray> entries;

  Table() {
    // The engine's executable followed by three zero bytes, read in place from the image.
    const EmbeddedBlock engine = EmbeddedEngine();
    entries.emplace(Key(QStringLiteral("CUSTOM"), 101),
                    QByteArray::fromRawData(reinterpret_cast<const char*>(engine.data),
                                            static_cast<qsizetype>(engine.size)));
  }
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

std::optional<QByteArray> LoadResData(int id, const QString& type_name) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto found = table.entries.find(Key(FoldTypeName(type_name), id));
  if (found == table.entries.end()) return std::nullopt;
  return found->second;
}

void AddResource(const QString& type_name, int id, const QByteArray& bytes) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  table.entries.insert_or_assign(Key(FoldTypeName(type_name), id), bytes);
}

bool RemoveResource(const QString& type_name, int id) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  return table.entries.erase(Key(FoldTypeName(type_name), id)) > 0;
}

}  // namespace twigsnip

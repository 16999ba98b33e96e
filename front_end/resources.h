// The program's own resources: byte blocks filed by type name and numeric id, as the program
// carries them inside its executable (the embedded engine is type "CUSTOM", id 101).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace twigsnip {

// The resource of that id whose type name matches `type_name` without regard to case (type
// names are filed in capitals), or nothing when the program carries no such resource.
// Resources built into the executable are returned without a copy.
std::optional<QByteArray> LoadResData(int id, const QString& type_name);

// Files `bytes` as the resource (type name, id), in place of any resource already filed there.
void AddResource(const QString& type_name, int id, const QByteArray& bytes);

// Withdraws the resource (type name, id); LoadResData finds none afterwards. True when there
// was one.
bool RemoveResource(const QString& type_name, int id);

}  // namespace twigsnip

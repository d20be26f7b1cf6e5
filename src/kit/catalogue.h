#pragma once
// The English catalogue as one table (cmake/catalogue_table.cmake makes it from
// src/resources/translations/torvel_en.ts at build time): each of the wizard's texts as the seed writes it,
// with its English form.
#include <string>
#include <vector>

namespace torvel::gui {

struct CatalogueEntry {
  std::string seed;
  std::string english;  // empty: the catalogue has no English form for it yet
};

const std::vector<CatalogueEntry>& CatalogueTable();

}  // namespace torvel::gui

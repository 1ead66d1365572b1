// The numbered text table's reader on arbitrary file bytes.
#include <cstdlib>

#include "app/clsReadString.h"
#include "app/text_decoding.h"

// The fuzz input is loaded as if it were the bytes of a language file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::clsReadString table;
  // A null hook stops the per-entry event pass, so no display is needed.
  table.PumpEvents = nullptr;
  table.LoadResBytes(data, size);
  // The load clears first, so the count must equal the number of stored entries.
  if (table.Count() < 0 || static_cast<size_t>(table.Count()) != table.Entries().size()) std::abort();
  for (const auto& e : table.Entries()) {
    if (!app::IsUtf8(reinterpret_cast<const uint8_t*>(e.Text.data()), e.Text.size())) std::abort();
    // Every stored id must be found again, even a duplicate.
    if (table.FindResID(e.ResId) < 0) std::abort();
  }
  for (int id = 101; id <= 300; ++id) (void)table.GetResString(static_cast<int16_t>(id), "");
  return 0;
}

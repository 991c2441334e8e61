// The benchmarks' asset of record i, in the programs' own layout: the
// account and asset number given, the same texts, units and dates in every
// asset, and the price (with the book value 100 below it) given; no note.
#pragma once

#include <string>
#include <string_view>

#include "programs/records.h"

namespace bench {

inline void FillAsset(programs::AssetRec& r, long i, std::string_view account,
                      std::string_view number, double price) {
  r = programs::AssetRec{};
  r.setAccount(account);
  r.setAssetNo(number);
  r.setDescription("Office chair, black leather");
  r.setSerialNo("SN-" + std::to_string(i));
  r.setLocation("Head office, floor 3");
  r.setOtherInfo("");
  r.setTotalUnits(1000);
  r.setUnitsPerPeriod(10);
  r.setPurchaseDate("03/15/91");
  r.setPrice(price);
  r.setResidual(100);
  r.setBookValue(price - 100);
  r.setLastDeprDate("12/31/25");
  r.setYtdDepr(12.5);
  r.setLastYearDepr(25);
  r.setPeriodsLeft(48);
  r.setField18("        ");
  r.setField19(0);
  r.setAmountPerUnit(1.25);
}

}  // namespace bench

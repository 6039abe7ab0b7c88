#pragma once
// The findings of one rule over a whole file table or journal: a busy volume can give
// thousands, and a lead that a person reads keeps the first of them.

#include <cstddef>
#include <vector>

#include "engine/run.h"
#include "engine/step.h"

// Lines of one lead; the records hold the rest.
inline constexpr size_t leadLinesLargest = 50;

// The first findings, and how many there were.
template <class hit>
struct capped {
  std::vector<hit> kept;
  size_t total = 0;
  void add(const hit& h) {
    if (total++ < leadLinesLargest) kept.push_back(h);
  }
};

// One lead with a line for each kept finding; a note says how many were left out.
template <class hit, class line>
void raiseCapped(step& s, const char* level, const char* title, const char* why, const char* file,
                 const capped<hit>& hits, line evidence) {
  for (const hit& h : hits.kept) s.r.leads.add(level, title, why, file, evidence(h));
  if (hits.total > hits.kept.size())
    s.warn("%s: %zu more files left out of the lead", title, hits.total - hits.kept.size());
}

// Square-sum table: entry k holds 1^2 + 2^2 + ... + k^2 for k = 0 .. 32767.
#pragma once

constexpr int SUMSQ_TABLE_SIZE = 32768;

// Fills the table once (entry 0 holds 0) and sets its done flag; safe to call again.
void init_sumsq_table();

// The 32,768-entry table, built on first use.
const double *sumsq_table();

// What the interpreter asks of its host: the instrument statements and functions, the special
// symbols bound to the host's records, and the name the prompt shows. The console defines them;
// the interpreter never includes the console.
#pragma once

#include <cstdint>
#include <cstdio>

struct TreeNode;

// The program's name, shown in the prompt "%s> " and in the banner.
constexpr const char *TINKRA_PROGRAM_NAME = "Tinkra";

// ---- instrument statements and functions ----
// Runs one instrument statement (operators above 123); 1 when the operator has a handler, 0
// otherwise (the interpreter then reports "Stmt %s (%d) handling missing"). Failures raise BASIC
// run-time errors.
int ExecInstStmt(TreeNode *node);

// Called for every built-in id the interpreter does not compute itself. result points at the
// result cell (int32_t for Integer, double for Real, char * for String); each argument points at
// its value (int32_t, double, char *, or a whole Value for AnyType). They return 1 when the id is
// handled with that argument count, 0 otherwise; failures raise BASIC run-time errors.
int ApplyInstFunc0(int32_t id, void *result);
int ApplyInstFunc1(int32_t id, void *result, void *a1);
int ApplyInstFunc2(int32_t id, void *result, void *a1, void *a2);
int ApplyInstFunc3(int32_t id, void *result, void *a1, void *a2, void *a3);
int ApplyInstFunc4(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4);
int ApplyInstFunc5(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5);
int ApplyInstFunc6(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6);
int ApplyInstFunc7(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7);
int ApplyInstFunc8(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7,
                   void *a8);
int ApplyInstFunc9(int32_t id, void *result, void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7,
                   void *a8, void *a9);

// ---- special symbols ----
// Binds the special symbols that do not depend on a system record; every run reset calls it.
void BindGlobalSymbols();
// Raises error 1004 when BASIC tries to assign to a read-only special symbol. The interpreter calls
// it with the target's name before it stores into an element of a bound symbol.
void CheckSpecialWritable(const char *name);
// Prints the host's special symbols, or those whose upper-cased name or type name contains the
// pattern (null: every one): type name, name and extents. The help command lists them with it.
void ListSpecialSymbols(const char *pattern, FILE *stream);

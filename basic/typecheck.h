// Type checks of expression trees: result types, operand and argument checks.
#pragma once

#include <cstdint>

struct TreeNode;

// TYPE code of a tree's value (Real for none).
uint32_t TypeOf(TreeNode *node);
// Checks an expression, assignment, call, substring, if or for tree and sets its type;
// none after reporting the error (the caller still owns the node).
TreeNode *TypeCheck(TreeNode *node);
// Checks a call (ops 25-34) or a MAT function statement (57, 58) against its signature.
TreeNode *FuncCheck(TreeNode *node);
// 1 when an argument of the actual type may be passed where the declared type is expected.
int FuncArgCheck(const char *function, int number, uint32_t firstDeclared, uint32_t declared, uint32_t actual);
// The common type of two operands, or 0 after "Operands of '%s' do not match.".
uint32_t TypeMatch(uint32_t op, uint32_t left, uint32_t right);
int NumericCheck(uint32_t op, uint32_t type);
int StringCheck(uint32_t op, uint32_t type);
int ArgCount(uint32_t op, int count, int expected);

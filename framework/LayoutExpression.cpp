/*
 * Builds sums by value: each + copies the list so far and adds one operand, leaving its operands
 * unchanged. The layout objects themselves are shared, not copied.
 */
#include "framework/LayoutExpression.h"

using namespace Framework;

LayoutExpressionList LayoutExpression::operator+(const LayoutExpression& other) const
{
	// The left operand starts the list, so reading order is kept.
	return LayoutExpressionList(*this) + other;
}

LayoutObjectPtr LayoutExpression::GetLayoutObject() const
{
	return m_object;
}

LayoutExpressionList::LayoutExpressionList(const LayoutExpression& expression)
    : m_expressions{expression}
{
}

LayoutExpressionList LayoutExpressionList::operator+(const LayoutExpression& expression) const
{
	LayoutExpressionList result(*this);
	result.m_expressions.push_back(expression);
	return result;
}

const std::vector<LayoutExpression>& LayoutExpressionList::GetExpressions() const
{
	return m_expressions;
}

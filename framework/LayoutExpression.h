/*
 * Turns a sum of layout objects into nested rows and columns. Operands are wrapped as expressions,
 * + gathers them in a list, and a container appends each listed object to a layout it has just
 * created. A container is an expression too, so it can be an operand of a larger sum.
 */
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>
#include "framework/HorizontalLayout.h"
#include "framework/LayoutObject.h"
#include "framework/VerticalLayout.h"

namespace Framework
{
	class LayoutExpressionList;

	// Lets a window write its layout as a sum of objects:
	//   VerticalLayoutContainer(LayoutExpression(label) + edit + HorizontalLayoutContainer(...))
	class LayoutExpression
	{
	public:
		// Not explicit, so plain shared pointers can follow a +. The leftmost operand must already
		// be an expression, since + is a member.
		template <typename Type>
		LayoutExpression(const std::shared_ptr<Type>& object)
		    : m_object(object)
		{
		}

		LayoutExpressionList operator+(const LayoutExpression& other) const;
		LayoutObjectPtr GetLayoutObject() const;

	private:
		LayoutObjectPtr m_object;
	};

	class LayoutExpressionList
	{
	public:
		LayoutExpressionList() = default;
		// Converts implicitly, so a container can also be given a single LayoutExpression.
		LayoutExpressionList(const LayoutExpression& expression);

		LayoutExpressionList operator+(const LayoutExpression& expression) const;
		const std::vector<LayoutExpression>& GetExpressions() const;

	private:
		std::vector<LayoutExpression> m_expressions;
	};

	// An expression that builds a row or column (spacing 5) from a list.
	template <typename LayoutType> class FlatLayoutContainer : public LayoutExpression
	{
	public:
		FlatLayoutContainer(const LayoutExpressionList& list)
		    : LayoutExpression(LayoutType::Create(5))
		{
			// The base keeps only a LayoutObjectPtr, which has no AppendObject, so the layout's
			// own type is recovered here.
			auto layout = std::dynamic_pointer_cast<LayoutType>(GetLayoutObject());
			if(!layout)
			{
				throw std::runtime_error("Layout container holds a layout of another type.");
			}
			for(const auto& expression : list.GetExpressions())
			{
				layout->AppendObject(expression.GetLayoutObject());
			}
		}
	};

	typedef FlatLayoutContainer<CHorizontalLayout> HorizontalLayoutContainer;
	typedef FlatLayoutContainer<CVerticalLayout> VerticalLayoutContainer;
}

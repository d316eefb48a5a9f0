/*
 * Calls generated code under a setjmp and turns a reported host failure into a std::runtime_error.
 * Guarded points the thread's current jump at its own buffer; Escape longjmps there, CallUnderJump
 * then returns false, and Guarded throws the text that SetFailure left. Jump and text are kept per
 * thread.
 */
#include "codegen/BlockRunner.h"
#include <csetjmp>
#include <stdexcept>
#include <string>

namespace
{
	thread_local std::jmp_buf* t_currentJump = nullptr;

	std::string& FailureText()
	{
		thread_local std::string text;
		return text;
	}

	// Kept out of line so that no local of the caller lives across the setjmp.
	bool CallUnderJump(void (*function)(void*), void* param, std::jmp_buf& jump)
	{
		if(setjmp(jump) != 0)
		{
			return false;
		}
		function(param);
		return true;
	}

	struct CODECALL
	{
		const void* code;
		void* context;
	};

	void RunCodeCall(void* param)
	{
		auto call = static_cast<CODECALL*>(param);
		CBlockRunner::CallCode(call->code, call->context);
	}
}

void CBlockRunner::Run(const void* code, void* context)
{
	CODECALL call = {code, context};
	Guarded(&RunCodeCall, &call);
}

void CBlockRunner::Guarded(void (*function)(void*), void* param)
{
	std::jmp_buf jump;
	// Keeping the outer guard's jump lets guards nest: a failure reaches the innermost one, and
	// the outer one is current again afterwards.
	std::jmp_buf* previous = t_currentJump;
	t_currentJump = &jump;
	bool completed = false;
	try
	{
		completed = CallUnderJump(function, param, jump);
	}
	catch(...)
	{
		// An ordinary exception must put the old jump back too, or a later Escape would jump into
		// a frame that has ended.
		t_currentJump = previous;
		throw;
	}
	t_currentJump = previous;
	if(!completed)
	{
		throw std::runtime_error(FailureText());
	}
}

bool CBlockRunner::IsRunning()
{
	return t_currentJump != nullptr;
}

void CBlockRunner::SetFailure(const char* message)
{
	FailureText() = message;
}

void CBlockRunner::Escape()
{
	// With no guard on this thread there is no frame to jump to, and no generated code to unwind
	// through, so a plain throw will do.
	if(t_currentJump == nullptr)
	{
		throw std::runtime_error(FailureText());
	}
	std::longjmp(*t_currentJump, 1);
}

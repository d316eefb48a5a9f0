#pragma once

// One instance of Type built on first use over the instance of the singleton
// it depends on. That one is finished first, so it is destroyed last at
// process exit and outlives the instance built over it. The first use may
// come from any thread: the construction happens once.
template <typename Type, typename DependencyType> class CDependantSingleton
{
public:
	static Type& GetInstance()
	{
		static Type instance(DependencyType::GetInstance());
		return instance;
	}

protected:
	CDependantSingleton() = default;
	~CDependantSingleton() = default;
};

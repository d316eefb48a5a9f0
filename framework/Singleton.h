#pragma once

// One instance of Type, built on first use and destroyed at process exit.
template <typename Type> class CSingleton
{
public:
	static Type& GetInstance()
	{
		static Type instance;
		return instance;
	}

protected:
	CSingleton() = default;
	~CSingleton() = default;
};

#pragma once

#include <string>

namespace ISO9660
{
	// How names on a disc are compared with the names a program asks for.
	namespace Names
	{
		// ASCII letters only: disc names are plain d-characters, and the
		// host's locale must not change what a lookup finds.
		bool EqualIgnoringCase(const std::string& first, const std::string& second);

		// A file name without its ";N" version and without the dot that ends
		// a name without extension ("README.;1" is "README").
		std::string WithoutVersion(const std::string& name);

		// Whether a directory record's name is the file a path names: the
		// whole names compared ignoring case, versions and that dot, so
		// "SYSTEM.CNF;1" is found as "system.cnf" but never as "SYSTEM.CN".
		bool FileNameMatches(const std::string& recordName, const std::string& wanted);
	}
}

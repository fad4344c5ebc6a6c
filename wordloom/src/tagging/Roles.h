// Role numbers: the handles of the words of a role dictionary and the tags
// of the role statistics. The three recognisers share the numbers; what a
// name part means depends on the kind of name.
#pragma once

enum Role : int {
    kRoleOrdinary = 0,  // a word of the core dictionary
    // Parts of a name. Persons: surname, first and second character of a
    // two-character given name, one-character given name. Places: first,
    // middle and last part, suffix. Transliterations: first, middle and last
    // syllable (no fourth part).
    kRoleNamePart1 = 1,
    kRoleNamePart2 = 2,
    kRoleNamePart3 = 3,
    kRoleNamePart4 = 4,
    kRolePlaceSuffix = kRoleNamePart4,  // the fourth part of a place name
    kRoleWithheldName = 6,  // "×" or "××" standing for a person's name
    // Context roles: the word after a name, between two names, and a third
    // that only the guesses give.
    kRoleAfterName = 11,
    kRoleBetweenNames = 12,
    kRoleGuessedContext = 13,
    // Roles guessed for a one-character transliteration syllable beside the
    // name parts (the role data need not hold them).
    kRoleGuessedSyllable1 = 21,
    kRoleGuessedSyllable2 = 22,
    kRoleGuessedSyllable3 = 23,
    kRoleGuessedSyllable4 = 30,
    // Roles guessed for a word of two or more characters in a
    // transliteration, and for anything else that is not all hanzi.
    kRoleGuessedLong1 = 41,
    kRoleGuessedLong2 = 42,
    kRoleGuessedLong3 = 43,
    kRoleSplit = 44,  // a word placed as its first character and the rest
    kRoleBegin = 100,  // the begin marker
    kRoleEnd = 101,    // the end marker
};

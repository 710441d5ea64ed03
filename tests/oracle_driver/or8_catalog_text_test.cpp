// The dictionary query texts of the catalog functions: the exact texts of each argument
// combination, names written as literals, the database-link rule and texts of any length.
#include <string>

#include <gtest/gtest.h>

#include "catalog/basecatalog_tables.h"
#include "text/nxstring.h"
#include "or8catalog_text.h"

namespace {

using namespace BaseTableTypes;

// The C++ literal holds a single backslash, so the text reads escape'\'. It has no space before it
// because the builders write it right after the closing quote of the pattern.
const char* const E = "escape'\\'";  // every LIKE predicate's escape

// Only the user is set, so the other fields keep their defaults; the expected texts show what that
// means: the sys.all_ views, no link and no remarks.
Or8CatalogContext plain() {
  Or8CatalogContext context;
  context.user = "SCOTT";
  return context;
}

// The link comes with its leading "@" because it is written as it stands behind each view name; ""
// selects the DBA views without a link.
Or8CatalogContext dbaLinked(const char* link) {
  Or8CatalogContext context = plain();
  context.dba = true;
  context.link = link;
  return context;
}

// Building a std::string from a null pointer is undefined, so an NxString without text is read as
// "".
std::string text(const NxString& out) { return out.text() != nullptr ? out.text() : ""; }

// The end of `t` as long as `expected`.
std::string tail(const std::string& t, const std::string& expected) {
  // With a text shorter than `expected` the subtraction would wrap round and substr would throw,
  // so the whole text is returned; the comparison then fails and prints it.
  return t.size() < expected.size() ? t : t.substr(t.size() - expected.size());
}

// Runs one query builder on a fresh NxString and returns its text. The status is checked with
// EXPECT_EQ because ASSERT_EQ needs a function that returns void; after a failed build the caller
// still compares whatever text there is.
template <class Build>
std::string built(Build build) {
  NxString out;
  EXPECT_EQ(build(&out), NxSuccess);
  return text(out);
}

std::string tables(const Or8CatalogContext& context, const char* schema, const char* table,
                   std::uint32_t mask) {
  return built([&](NxString* out) { return or8TablesQuery(out, context, schema, table, mask); });
}

// The part shared by every synonym query, up to the point where filters begin. The join to the
// tables view keeps only synonyms whose target is listed there. The trailing space belongs to the
// text: with every type requested and no names, the query ends on it.
const std::string SYNONYMS_ALL =
    "select a.owner,a.synonym_name,'SYNONYM',NULL from sys.all_synonyms a, sys.all_tables b "
    "where a.table_owner=b.owner and a.table_name=b.table_name ";

// The type mask decides three things: which types stand in the list, which owner rule applies, and
// whether the synonym query is added. The texts are compared whole, so a change of a single space
// fails here.
TEST(Or8CatalogText, TablesByTypeList) {
  Or8CatalogContext remarks = plain();
  remarks.remarks = true;
  struct Case {
    const char* name;
    Or8CatalogContext context;
    // Null leaves the owner predicate out, while "" is a value of its own and filters on PUBLIC.
    const char* schema;
    const char* table;
    std::uint32_t mask;
    std::string expected;
  };
  // The owner rule follows from the mask. Table or View without SystemTable excludes SYS and
  // SYSTEM, SystemTable without them selects only those two, and both together need no rule. Table
  // and SystemTable both map to the dictionary type 'TABLE', which is listed once, so only the
  // owner tells them apart. For synonyms of the system it is enough that either the synonym or its
  // target belongs to SYS or SYSTEM, hence the "or" in brackets.
  const Case cases[] = {
      {"table view synonym of a schema", plain(), "SCOTT", nullptr, Table | View | Synonym,
       std::string("select owner,table_name,table_type,NULL from sys.all_catalog where "
                   "table_type in('~','TABLE','VIEW')and owner not in('SYS','SYSTEM')and "
                   "owner like'SCOTT'") +
           E + " union all " + SYNONYMS_ALL +
           "and a.owner not in('SYS','SYSTEM')and a.table_owner not in('SYS','SYSTEM')and "
           "a.owner like'SCOTT'" +
           E},
      {"view alone: other owners only", plain(), nullptr, nullptr, View,
       "select owner,table_name,table_type,NULL from sys.all_catalog where "
       "table_type in('~','VIEW')and owner not in('SYS','SYSTEM')"},
      {"system table alone: SYS and SYSTEM", plain(), nullptr, nullptr, SystemTable,
       "select owner,table_name,table_type,NULL from sys.all_catalog where "
       "table_type in('~','TABLE')and owner in('SYS','SYSTEM')"},
      {"table and system table: every owner", plain(), nullptr, "E%", Table | SystemTable,
       std::string("select owner,table_name,table_type,NULL from sys.all_catalog where "
                   "table_type in('~','TABLE')and table_name like'E%'") +
           E},
      {"synonym alone: the synonym query only", plain(), nullptr, "W%", Synonym,
       SYNONYMS_ALL +
           "and a.owner not in('SYS','SYSTEM')and a.table_owner not "
           "in('SYS','SYSTEM')and a.synonym_name like'W%'" +
           E},
      {"synonyms of the system", plain(), nullptr, nullptr, SystemTable | Synonym,
       "select owner,table_name,table_type,NULL from sys.all_catalog where "
       "table_type in('~','TABLE')and owner in('SYS','SYSTEM') union all " +
           SYNONYMS_ALL + "and(a.owner in('SYS','SYSTEM')or a.table_owner in('SYS','SYSTEM'))"},
      {"remarks from the comments view", remarks, nullptr, "EMP%", Table | View,
       std::string("select owner,table_name,table_type,comments from sys.all_tab_comments "
                   "where table_type in('~','TABLE','VIEW')and owner not in('SYS','SYSTEM')"
                   "and table_name like'EMP%'") +
           E},
      {"an empty schema is PUBLIC", plain(), "", nullptr, Synonym,
       SYNONYMS_ALL +
           "and a.owner not in('SYS','SYSTEM')and a.table_owner not "
           "in('SYS','SYSTEM')and a.owner like'PUBLIC'" +
           E},
      {"every type: no owner rule", plain(), nullptr, nullptr, EveryType,
       "select owner,table_name,table_type,NULL from sys.all_catalog where "
       "table_type in('~','TABLE','VIEW') union all " +
           SYNONYMS_ALL},
      {"DBA views and a link after every view", dbaLinked("@FAR"), nullptr, nullptr, View | Synonym,
       "select owner,table_name,table_type,NULL from sys.dba_catalog@FAR where "
       "table_type in('~','VIEW')and owner not in('SYS','SYSTEM') union all select "
       "a.owner,a.synonym_name,'SYNONYM',NULL from sys.dba_synonyms@FAR a, sys.dba_tables@FAR "
       "b where a.table_owner=b.owner and a.table_name=b.table_name and a.owner not "
       "in('SYS','SYSTEM')and a.table_owner not in('SYS','SYSTEM')"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tables(c.context, c.schema, c.table, c.mask), c.expected) << c.name;
  }
}

// Without remarks the schemas are the user names; with remarks they are the distinct owners in the
// catalog view, and there the DBA switch picks the view. The catalog list takes no context, so
// neither switch can change it.
TEST(Or8CatalogText, SchemaAndCatalogLists) {
  Or8CatalogContext remarks = plain();
  remarks.remarks = true;
  Or8CatalogContext dbaRemarks = remarks;
  dbaRemarks.dba = true;
  EXPECT_EQ(built([&](NxString* o) { return or8SchemasQuery(o, plain()); }),
            "select username from sys.all_users where username<>'_NEXT_USER'");
  EXPECT_EQ(built([&](NxString* o) { return or8SchemasQuery(o, remarks); }),
            "select distinct owner from sys.all_catalog");
  EXPECT_EQ(built([&](NxString* o) { return or8SchemasQuery(o, dbaRemarks); }),
            "select distinct owner from sys.dba_catalog");
  // The select from dual adds a row that depends on no link, so the list has a row even for a user
  // who sees no database link.
  EXPECT_EQ(built([&](NxString* o) { return or8CatalogsQuery(o); }),
            "select distinct db_link from sys.all_db_links where owner in('PUBLIC',user) union "
            "select '' from dual");
}

// A name with an apostrophe is one literal wherever it stands: the apostrophe doubled, nothing
// of the name outside the quotes.
TEST(Or8CatalogText, ApostropheDoubledInEveryPredicate) {
  // The same name is passed for every argument, so the number of quoted literals in a text equals
  // the number of predicates built from arguments.
  const char* name = "O'BRIEN";
  const std::string quoted = "'O''BRIEN'";
  const std::string texts[] = {
      tables(plain(), name, name, Table | View | Synonym),
      built([&](NxString* o) { return or8ColumnsQuery(o, plain(), name, name, name); }),
      built([&](NxString* o) { return or8StatisticsQuery(o, plain(), name, name, false, false); }),
      built([&](NxString* o) { return or8PrimaryKeysQuery(o, plain(), name, name); }),
      built([&](NxString* o) { return or8ForeignKeysQuery(o, plain(), name, name, name, name); }),
      built([&](NxString* o) { return or8TablePrivilegesQuery(o, dbaLinked(""), name, name); }),
      built([&](NxString* o) {
        return or8ColumnPrivilegesQuery(o, dbaLinked(""), name, name, name);
      }),
      built([&](NxString* o) { return or8ProceduresQuery(o, plain(), name, name); }),
      built([&](NxString* o) { return or8ProcedureColumnsQuery(o, plain(), name, name); }),
  };
  // In the order of `texts`. Table privileges have eight parts here (five system privileges, the
  // DBA role, the owners, the grants) with two names each, so 16; column privileges have the same
  // eight with three names, so 24. The user's own part is missing from both because SCOTT does not
  // match O'BRIEN. Procedures have five parts of two names, so 10. A part or predicate added to a
  // builder changes its number here.
  const std::size_t expectedCounts[] = {4, 3, 4, 2, 4, 16, 24, 10, 6};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::string& t = texts[i];
    std::size_t count = 0;
    for (std::size_t at = t.find(quoted); at != std::string::npos; at = t.find(quoted, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, expectedCounts[i]) << t;
    // Every apostrophe of the name is doubled: no lone "O'B" remains.
    EXPECT_EQ(t.find("O'B"), std::string::npos) << t;
  }
}

// Both forms return eleven columns, so a reader of the rows can use the same positions: without
// remarks two NULLs stand where comments and data_default would be.
TEST(Or8CatalogText, ColumnsWithAndWithoutRemarks) {
  Or8CatalogContext remarks = plain();
  remarks.remarks = true;
  // "where 1=1" gives each optional filter something to follow with "and". With remarks the join
  // conditions take that role, so the placeholder is absent there.
  EXPECT_EQ(
      built([&](NxString* o) { return or8ColumnsQuery(o, plain(), "SCOTT", "DEPT", nullptr); }),
      std::string("select a.owner,a.table_name,a.column_name,data_type,data_length,"
                  "data_precision,data_scale,nullable,NULL,NULL,column_id from "
                  "sys.all_tab_columns a where 1=1 and a.owner like'SCOTT'") +
          E + "and a.table_name like'DEPT'" + E + "order by 1,2,column_id");
  EXPECT_EQ(
      built([&](NxString* o) { return or8ColumnsQuery(o, remarks, nullptr, nullptr, "%A%"); }),
      std::string("select a.owner,a.table_name,a.column_name,data_type,data_length,"
                  "data_precision,data_scale,nullable,comments,data_default,column_id from "
                  "sys.all_tab_columns a,sys.all_col_comments b where a.owner=b.owner and "
                  "a.table_name=b.table_name and a.column_name=b.column_name and "
                  "a.column_name like'%A%'") +
          E + "order by 1,2,column_id");
}

// These functions compare names with "=", not with LIKE, so a % or _ in an argument would be an
// ordinary character. A missing schema becomes the unquoted word USER, which the server evaluates;
// unlike a quoted literal, it needs a space before the next "and".
TEST(Or8CatalogText, StatisticsAndKeys) {
  // The second select adds one row for the table itself, so a table without indexes still gives a
  // result. It fills the index columns with NULL and 0 to keep the eight columns that "union all"
  // requires.
  EXPECT_EQ(built([&](NxString* o) {
              return or8StatisticsQuery(o, plain(), nullptr, "EMP", false, false);
            }),
            "select a.table_owner,a.table_name,uniqueness,a.owner,a.index_name,3,column_position,"
            "column_name from sys.all_indexes a,sys.all_ind_columns b where a.owner=index_owner "
            "and a.index_name=b.index_name and a.table_owner=USER and a.table_name='EMP'union all "
            "select c.owner,c.table_name,NULL,NULL,NULL,0,0,NULL from sys.all_tables c where "
            "c.owner=USER and c.table_name='EMP'");
  // With both flags set the uniqueness filter is added and the row for the table itself is left
  // out, so the text ends after the index query.
  EXPECT_EQ(built([&](NxString* o) {
              return or8StatisticsQuery(o, dbaLinked("@L"), "HR", "EMP", true, true);
            }),
            "select a.table_owner,a.table_name,uniqueness,a.owner,a.index_name,3,column_position,"
            "column_name from sys.dba_indexes@L a,sys.dba_ind_columns@L b where "
            "a.owner=index_owner and a.index_name=b.index_name and a.table_owner='HR'and "
            "a.table_name='EMP'and uniqueness='UNIQUE'");
  EXPECT_EQ(built([&](NxString* o) { return or8PrimaryKeysQuery(o, plain(), "SCOTT", "DEPT"); }),
            "select a.owner,a.table_name,b.column_name,b.position,a.constraint_name from "
            "sys.all_constraints a,sys.all_cons_columns b where a.owner=b.owner and "
            "a.constraint_name=b.constraint_name and a.constraint_type='P'and a.owner='SCOTT'and "
            "a.table_name='DEPT'");
  // Aliases a and b are the primary key and its columns, c and d the foreign key and its columns.
  // The match on position pairs the columns of a composite key: without it a key of two columns
  // would give four rows instead of two. Type 'P' leaves out foreign keys that refer to a unique
  // constraint.
  const std::string foreign =
      "select a.owner,a.table_name,b.column_name,c.owner,c.table_name,d.column_name,b.position,"
      "c.delete_rule,c.constraint_name,a.constraint_name from sys.all_constraints a,"
      "sys.all_cons_columns b,sys.all_constraints c,sys.all_cons_columns d where "
      "a.owner=b.owner and a.constraint_name=b.constraint_name and c.owner=d.owner and "
      "c.constraint_name=d.constraint_name and a.constraint_type='P'and c.constraint_type='R'"
      "and a.constraint_name=c.r_constraint_name and a.owner=c.r_owner and "
      "b.position=d.position ";
  // Each side is filtered only if its table is given, and only then does a missing schema become
  // USER. Here the referencing side has no table, so c gets no predicate at all.
  EXPECT_EQ(built([&](NxString* o) {
              return or8ForeignKeysQuery(o, plain(), nullptr, "DEPT", nullptr, nullptr);
            }),
            foreign + "and a.owner=USER and a.table_name='DEPT'");
  // The reverse: only the referencing table is given, so the result is the keys that HR.EMP refers
  // to, whoever owns them.
  EXPECT_EQ(built([&](NxString* o) {
              return or8ForeignKeysQuery(o, plain(), nullptr, nullptr, "HR", "EMP");
            }),
            foreign + "and c.owner='HR'and c.table_name='EMP'");
  // With both tables given the sides are handled independently: the literal 'A' for one schema and
  // USER for the other.
  EXPECT_EQ(built([&](NxString* o) {
              return or8ForeignKeysQuery(o, plain(), "A", "DEPT", nullptr, "EMP");
            }),
            foreign +
                "and a.owner='A'and a.table_name='DEPT'and c.owner=USER and "
                "c.table_name='EMP'");
}

// Names stand here as identifiers, not as literals, so they are put in double quotes, which keeps
// their case, and a double quote inside a name is doubled: a"b becomes "a""b". An empty catalog or
// schema counts as not given.
TEST(Or8CatalogText, SpecialColumnsNamesAsQuotedIdentifiers) {
  struct Case {
    const char* catalog;
    const char* schema;
    const char* table;
    const char* expected;
  };
  // The catalog is passed without "@" here; the builder adds the sign and quotes the link name,
  // unlike the ready-made suffix in the context.
  const Case cases[] = {
      {nullptr, nullptr, "EMP", "SELECT ROWID FROM \"EMP\""},
      {nullptr, "SCOTT", "EMP", "SELECT ROWID FROM \"SCOTT\".\"EMP\""},
      {"FAR", "SCOTT", "EMP", "SELECT ROWID FROM \"SCOTT\".\"EMP\"@\"FAR\""},
      {"", "", "a\"b", "SELECT ROWID FROM \"a\"\"b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        built([&](NxString* o) { return or8SpecialColumnsQuery(o, c.catalog, c.schema, c.table); }),
        c.expected);
  }
  // A table name is required: with an empty one there is nothing to select from, and the builder
  // fails instead of producing a text.
  NxString out;
  EXPECT_EQ(or8SpecialColumnsQuery(&out, nullptr, nullptr, ""), NxFailure);
}

// The link name goes into the queries unquoted, so its characters decide whether it stays one
// name: a space, quote or semicolon would end it and change the statement. A refused name
// therefore yields a failure, the `refused` flag and an empty suffix.
TEST(Or8CatalogText, DatabaseLinkRule) {
  struct Case {
    const char* catalog;
    bool metadataId;
    bool refused;
    const char* suffix;
  };
  // A lone "%" means no link as long as arguments are patterns. With metadataId set it is taken as
  // a name and refused like "L%", which is refused either way. The accepted names show letters,
  // digits, point, underscore, $ and #.
  const Case cases[] = {
      {nullptr, false, false, ""},   {"", false, false, ""},
      {"%", false, false, ""},       {"%", true, true, ""},
      {"FAR", false, false, "@FAR"}, {"far.world_1$#", false, false, "@far.world_1$#"},
      {"FAR LINK", false, true, ""}, {"X'--", false, true, ""},
      {"A@B", false, true, ""},      {"L;drop", false, true, ""},
      {"\"Q\"", false, true, ""},    {"L%", false, true, ""},
  };
  for (const Case& c : cases) {
    NxString suffix;
    // The suffix starts with an old value to show that the call replaces it. Despite its name,
    // appendDbLink leaves no trace of "@OLD", whether it succeeds without a link or refuses the
    // name.
    ASSERT_EQ(suffix.initialize("@OLD"), NxSuccess);
    bool refused = false;
    EXPECT_EQ(appendDbLink(&suffix, c.catalog, c.metadataId, &refused),
              c.refused ? NxFailure : NxSuccess)
        << (c.catalog != nullptr ? c.catalog : "(null)");
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(text(suffix), c.suffix);
  }
  // The probe reads the catalog view through the same suffix, so for a linked catalog the question
  // is answered at the far end of the link.
  NxString probe;
  ASSERT_EQ(or8DbaProbeQuery(&probe, "@FAR"), NxSuccess);
  EXPECT_EQ(text(probe), "select 1 from sys.dba_catalog@FAR");
}

// The arguments at the server's limits do not fit the fixed buffers a text of this kind is
// often built in: the text grows and ends as it should.
TEST(Or8CatalogText, LongArgumentsGrowTheText) {
  // 129 characters with the "@", and written three times.
  const std::string link = "@" + std::string(128, 'L');
  // The worst case for growth, since every character is doubled: 90 become 180, or 182 with the
  // enclosing quotes.
  const std::string quotes(90, '\'');  // 30 three-byte characters' worth of apostrophes
  Or8CatalogContext context = dbaLinked(link.c_str());
  const std::string t = tables(context, quotes.c_str(), quotes.c_str(), Table | View | Synonym);
  const std::string doubled = "'" + std::string(180, '\'') + "'";
  // Schema and table each stand in both halves of the query, so the literals alone take 4 * 182 =
  // 728 characters and the links 3 * 129 = 387, together 1115 before any SQL text.
  EXPECT_GT(t.size(), 1024u);
  // The text ends with the synonym name pattern, so a text cut short would lose this ending.
  EXPECT_EQ(tail(t, doubled + E), doubled + E);
  std::size_t links = 0;
  for (std::size_t at = t.find(link); at != std::string::npos; at = t.find(link, at + 1)) ++links;
  // One each for the catalog, synonym and table views. The search cannot count a link twice,
  // because "@" occurs only at its start.
  EXPECT_EQ(links, 3u);
}

// SQLTablePrivileges of a user who reads the DBA views, every schema: the user's own rows, the
// five system-privilege parts, the DBA role, the owners, the grants.
TEST(Or8CatalogText, TablePrivilegesThroughTheDbaViews) {
  // The same filter closes every part but the grants, which write "like 'EMP'" with a space; the
  // comparison is exact, so the two spellings have to stay apart.
  const std::string like = std::string(" and table_name like'EMP'") + E;
  // The parts are joined with UNION, not "union all", because they can overlap: a table of SCOTT
  // gives the same row (SCOTT, table, SYS, SCOTT, ALL, YES) here and in the owners part, and the
  // server merges the two.
  std::string expected =
      "select owner,table_name,'SYS','SCOTT','ALL','YES' from sys.dba_catalog "
      "where owner not in('SYS','SYSTEM')" +
      like + " UNION ";
  // Pairs of the privilege reported and the system privilege looked up, in the order of the text.
  // SELECT appears twice because two different grants lead to it.
  const char* parts[][2] = {{"SELECT", "EXP_FULL_DATABASE"},
                            {"DELETE", "DELETE ANY TABLE"},
                            {"INSERT", "INSERT ANY TABLE"},
                            {"SELECT", "SELECT ANY TABLE"},
                            {"UPDATE", "UPDATE ANY TABLE"}};
  // "owner = grantee" limits these parts to tables whose owner holds the system privilege;
  // admin_option fills the column that says whether it can be passed on.
  for (const auto& part : parts) {
    expected += std::string("select owner,table_name,'SYS',grantee,'") + part[0] +
                "',admin_option from sys.dba_catalog a, sys.dba_sys_privs b where owner not "
                "in('SYS','SYSTEM') and owner = grantee and privilege = '" +
                part[1] + "'" + like + " UNION ";
  }
  // There is no "owner = grantee" here: every table is paired with every grantee of the DBA role.
  // It is kept in a string of its own because it is the one part the option below removes.
  const std::string role =
      "select owner,table_name,'SYS',grantee,'ALL','YES' from "
      "sys.dba_catalog a, sys.dba_role_privs b where owner not "
      "in('SYS','SYSTEM') and granted_role = 'DBA'" +
      like + " UNION ";
  const std::string rest =
      "select owner,table_name,'SYS',owner,'ALL','YES' from sys.dba_catalog "
      "where owner not in('SYS','SYSTEM')" +
      like +
      " UNION select owner,table_name,grantor,grantee,privilege,grantable "
      "from sys.dba_tab_privs where table_name like 'EMP'" +
      E;
  Or8CatalogContext context = dbaLinked("");
  EXPECT_EQ(built([&](NxString* o) { return or8TablePrivilegesQuery(o, context, nullptr, "EMP"); }),
            expected + role + rest);
  // Only the role part goes; the five system-privilege parts stay, as the second expected text
  // shows.
  context.ignoreDbaPrivileges = true;
  EXPECT_EQ(built([&](NxString* o) { return or8TablePrivilegesQuery(o, context, nullptr, "EMP"); }),
            expected + rest);
}

// Whether the user's own part appears is decided while the text is built, by matching the user's
// name against the schema argument, so it can be checked on the text alone.
TEST(Or8CatalogText, TablePrivilegesSchemaForms) {
  // The ALL views: no system-privilege parts; the schema as table_schema.
  EXPECT_EQ(built([&](NxString* o) { return or8TablePrivilegesQuery(o, plain(), "SC%", nullptr); }),
            std::string("select owner,table_name,'SYS',owner,'ALL','YES' from sys.all_catalog "
                        "where owner not in('SYS','SYSTEM') and owner like'SC%'") +
                E +
                " UNION select table_schema,table_name,grantor,grantee,privilege,grantable "
                "from sys.all_tab_privs where  table_schema like 'SC%'" +
                E);
  // The DBA views with a schema the user does not match: no part of the user's own.
  const std::string t =
      built([&](NxString* o) { return or8TablePrivilegesQuery(o, dbaLinked(""), "HR", "EMP"); });
  // HR does not match the user SCOTT, so no row is claimed for SCOTT as grantee.
  EXPECT_EQ(t.find("'SYS','SCOTT'"), std::string::npos);
  // The grants part filters on owner in the DBA view but on table_schema in the ALL view, since
  // the two views name that column differently.
  const std::string grants =
      std::string("where table_name like 'EMP'") + E + " and owner like'HR'" + E;
  EXPECT_EQ(tail(t, grants), grants);
  // A schema pattern the user matches keeps it.
  const std::string own = built(
      [&](NxString* o) { return or8TablePrivilegesQuery(o, dbaLinked(""), "SC_T%", nullptr); });
  // In "SC_T%" the underscore stands for the O and the percent sign for the last T, so SCOTT
  // matches. Searching backwards from position 0 makes rfind a test for the start of the text.
  EXPECT_EQ(own.rfind("select owner,table_name,'SYS','SCOTT','ALL','YES'", 0), 0u);
}

// Unlike table privileges, a missing schema means the user's own here, written as a literal and
// compared with "=". Only the column name is a pattern.
TEST(Or8CatalogText, ColumnPrivileges) {
  const std::string column = std::string(" and column_name like'S%'") + E;
  EXPECT_EQ(built([&](NxString* o) {
              return or8ColumnPrivilegesQuery(o, plain(), nullptr, "EMP", "S%");
            }),
            "select owner,table_name,column_name,'SYS',owner,'ALL','YES' from sys.all_tab_columns "
            "where owner not in('SYS','SYSTEM') and table_name ='EMP' and owner ='SCOTT'" +
                column +
                " UNION select table_schema,table_name,column_name,grantor,grantee,privilege,"
                "grantable from sys.all_col_privs where table_name ='EMP' and table_schema "
                "='SCOTT'" +
                column);
  // Another schema than the user's: the user's own part is left out, the others name HR.
  const std::string other = built([&](NxString* o) {
    // The suffix has to follow both views of a joined part, or one half of the join would be read
    // locally.
    return or8ColumnPrivilegesQuery(o, dbaLinked("@F"), "HR", "EMP", nullptr);
  });
  EXPECT_EQ(other.rfind("select owner,table_name,column_name,'SYS',grantee,'SELECT',admin_option "
                        "from sys.dba_tab_columns@F a, sys.dba_sys_privs@F b where",
                        0),
            0u);
  // No column was given, so the grants part ends with the schema and has no column predicate.
  const std::string grants =
      " UNION select owner,table_name,column_name,grantor,grantee,privilege,grantable from "
      "sys.dba_col_privs@F where table_name ='EMP' and owner ='HR'";
  EXPECT_EQ(tail(other, grants), grants);
  // The user's own schema with the DBA views: the first part names the user as a literal.
  Or8CatalogContext quotedUser = dbaLinked("");
  // The user's name is data as well: it becomes a literal both in the select list and in the owner
  // predicate, so its apostrophe has to be doubled in both places.
  quotedUser.user = "A'B";
  const std::string own = built(
      [&](NxString* o) { return or8ColumnPrivilegesQuery(o, quotedUser, nullptr, "T", nullptr); });
  EXPECT_EQ(own.rfind("select owner,table_name,column_name,'SYS','A''B','ALL','YES' from "
                      "sys.dba_tab_columns where owner not in('SYS','SYSTEM') and table_name ='T' "
                      "and owner ='A''B' UNION ",
                      0),
            0u);
}

// The two filters that close each part, owner before name. They differ only in the alias and in
// the column that holds the name.
std::string proceduresPart(const char* alias, const char* nameColumn) {
  return std::string(" and ") + alias + ".owner like'SCOTT'" + E + " and " + alias + "." +
         nameColumn + " like'EMP_PKG'" + E;
}

TEST(Or8CatalogText, Procedures) {
  // INSTR(object_type, 'PROC') gives 1 for PROCEDURE and 0 for FUNCTION, so the number itself
  // tells the two apart. The second half finds the same objects through their synonyms and filters
  // on the synonym's name, not the target's.
  const std::string head =
      "select a.owner, a.object_name, INSTR(a.object_type, 'PROC'), '1' from sys.all_objects a "
      "where a.object_type IN ('FUNCTION','PROCEDURE') and a.status = 'VALID'" +
      proceduresPart("a", "object_name") +
      " union all select c.owner, c.synonym_name, INSTR(a.object_type, 'PROC'), '1' from "
      "sys.all_objects a, sys.all_synonyms c where c.table_owner = a.owner and c.table_name = "
      "a.object_name and a.object_type IN ('FUNCTION','PROCEDURE') and a.status = 'VALID'" +
      proceduresPart("c", "synonym_name");
  // Package members are found through their arguments. A function's return value stands at
  // position 0, so min(b.position) is 0 for a function, in line with the INSTR number above. The
  // aggregates reduce the argument rows of a member to one row, which is why each select needs its
  // "group by".
  const std::string packages =
      " union all select distinct b.owner, CONCAT(b.package_name, '.' || b.object_name), "
      "min(b.position), max(b.overload) from sys.all_arguments b where b.package_name IS NOT "
      "NULL" +
      proceduresPart("b", "package_name") +
      " group by b.owner, CONCAT(b.package_name, '.' || b.object_name) union all select "
      "distinct c.owner, CONCAT(c.synonym_name, '.' || b.object_name), min(b.position), "
      "max(b.overload) from sys.all_arguments b, sys.all_synonyms c where c.table_owner = "
      "b.owner and c.table_name = b.package_name and b.package_name IS NOT NULL" +
      proceduresPart("c", "synonym_name") +
      " group by c.owner, CONCAT(c.synonym_name, '.' || b.object_name) union all select "
      "distinct c.owner, c.synonym_name, min(b.position), max(b.overload) from "
      "sys.all_arguments b, sys.all_synonyms c where c.owner = b.owner and "
      "c.table_owner=b.package_name and c.table_name=b.object_name" +
      proceduresPart("c", "synonym_name") + " group by c.owner, c.synonym_name";
  // A member's name filters by its package: the text before the point.
  EXPECT_EQ(
      built([&](NxString* o) { return or8ProceduresQuery(o, plain(), "SCOTT", "EMP_PKG.PAY"); }),
      head + packages);
  // With below73 set the package parts are left out and only standalone objects and their synonyms
  // remain.
  Or8CatalogContext old = plain();
  old.below73 = true;
  EXPECT_EQ(built([&](NxString* o) { return or8ProceduresQuery(o, old, "SCOTT", "EMP_PKG.PAY"); }),
            head);
  // No schema with UseCurrentSchema: the user's own, USER unquoted; without it: every owner.
  Or8CatalogContext current = old;
  // Starting from the below73 context keeps the text short: it ends with the synonym half, so the
  // last predicate can be checked as the tail.
  current.useCurrentSchema = true;
  const std::string mine =
      built([&](NxString* o) { return or8ProceduresQuery(o, current, nullptr, nullptr); });
  EXPECT_NE(mine.find(std::string("'VALID' and a.owner like USER ") + E + " union all"),
            std::string::npos);
  const std::string last = std::string("'VALID' and c.owner like USER ") + E;
  EXPECT_EQ(tail(mine, last), last);
  // With neither schema nor name given no pattern is written, so "like" must not occur anywhere in
  // the text.
  const std::string every =
      built([&](NxString* o) { return or8ProceduresQuery(o, old, nullptr, nullptr); });
  EXPECT_EQ(every.find("like"), std::string::npos);
}

// Packages are listed here as well as single functions and procedures. PUBLIC synonyms get a
// select of their own, which is added only when the schema argument can match PUBLIC.
TEST(Or8CatalogText, ProcedureColumnsAndPublicSynonyms) {
  const std::string objects =
      "select distinct a.owner,a.object_name,a.object_type from sys.all_objects a where "
      "a.object_type in('FUNCTION','PACKAGE','PROCEDURE')";
  // Excluding PUBLIC here keeps its synonyms from being listed a second time when the separate
  // part is added.
  const std::string synonyms =
      " union all select distinct c.owner,c.synonym_name,'SYNONYM' from sys.all_objects a, "
      "sys.all_synonyms c where c.table_owner=a.owner and c.table_name=a.object_name and "
      "a.object_type in('FUNCTION','PACKAGE','PROCEDURE') and c.owner not like 'PUBLIC'";
  const std::string members =
      " union all select distinct c.owner,c.synonym_name,'SYNONYM' from sys.all_arguments b, "
      "sys.all_synonyms c where c.table_owner=b.package_name and c.table_name=b.object_name "
      "and c.owner not like 'PUBLIC'";
  // The double quotes are part of the returned value: the owner column reads "PUBLIC" with its
  // quotes.
  const std::string publicPart =
      " union all select distinct '\"PUBLIC\"',c.synonym_name,'SYNONYM' from sys.all_objects a, "
      "sys.all_synonyms c where c.table_owner=a.owner and c.table_name=a.object_name and "
      "a.object_type in('FUNCTION','PACKAGE','PROCEDURE')";
  const std::string scott = std::string(" and a.owner like'SCOTT'") + E;
  const std::string scottSynonym = std::string(" and c.owner like'SCOTT'") + E;
  // SCOTT as a schema cannot match PUBLIC, so the text ends after the third select.
  EXPECT_EQ(
      built([&](NxString* o) { return or8ProcedureColumnsQuery(o, plain(), "SCOTT", nullptr); }),
      objects + scott + synonyms + scottSynonym + members + scottSynonym);
  const std::string name = std::string(" and c.synonym_name like'GET'") + E;
  // No schema means all of them, so the PUBLIC part is added. "GET.X" is cut at the point and
  // filters on GET in every select.
  EXPECT_EQ(
      built([&](NxString* o) { return or8ProcedureColumnsQuery(o, plain(), nullptr, "GET.X"); }),
      objects + " and a.object_name like'GET'" + E + synonyms + name + members + name + publicPart +
          " and c.owner like'PUBLIC'" + E + name);
  // The pattern "PUB%" matches PUBLIC and so brings in the extra part, but that part filters on
  // the fixed name PUBLIC, not on the pattern given.
  const std::string publicSchema =
      built([&](NxString* o) { return or8ProcedureColumnsQuery(o, plain(), "PUB%", nullptr); });
  const std::string last = publicPart + " and c.owner like'PUBLIC'" + E;
  EXPECT_EQ(tail(publicSchema, last), last);
}

}  // namespace

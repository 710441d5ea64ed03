// The dictionary query texts of the privilege and procedure catalogs.
#include <cstring>

#include "text/but.h"
#include "or8catalog_text.h"
#include "or8catalog_writer.h"

namespace {

// The privilege words of the system-privilege parts and the system privilege each stands for.
struct SystemPrivilege {
  // Written into the select list as a literal, so it becomes the PRIVILEGE value of the rows this
  // entry yields.
  const char* word;
  // Compared for equality with the PRIVILEGE column of DBA_SYS_PRIVS. Both fields go into the text
  // without the doubling of apostrophes, so an entry must not contain one.
  const char* privilege;
};
// dbaParts writes one select per entry, in this order. SELECT stands twice because two different
// grants lead to it, and a new entry adds another pass over the object view.
constexpr SystemPrivilege SYSTEM_PRIVILEGES[] = {{"SELECT", "EXP_FULL_DATABASE"},
                                                 {"DELETE", "DELETE ANY TABLE"},
                                                 {"INSERT", "INSERT ANY TABLE"},
                                                 {"SELECT", "SELECT ANY TABLE"},
                                                 {"UPDATE", "UPDATE ANY TABLE"}};

// " and <column> like" + pattern + "escape'\'" when the pattern is given.
void likePart(Or8QueryWriter& text, const char* prefix, const char* pattern) {
  // A null pattern drops the predicate, which leaves the column unrestricted. The prefix has to
  // bring its own " and", so a where clause must already stand in the text.
  if (pattern == nullptr) return;
  text << prefix;
  text.literal(pattern);
  text.escape();
}

// The user name as a literal: a quoted logon name may hold an apostrophe.
void userLiteral(Or8QueryWriter& text, const Or8CatalogContext& context) {
  text.literal(context.user != nullptr ? context.user : "");
}

// The parts that only the DBA views can give, each followed by " UNION ": the user's own
// objects (when `own`), the privileges that follow from system privileges, and (unless
// IgnoreDBAPrivileges) those of the DBA role. `names` is the select list's leading names,
// `view` the DBA view of the objects, `tail` writes the predicates every part ends with.
template <class Tail>
void dbaParts(Or8QueryWriter& text, const Or8CatalogContext& context, const char* names,
              const char* view, bool own, const Tail& tail) {
  // The connected user appears as the grantee of ALL with the grant option. The fixed "owner not
  // in" test also supplies the where clause that the predicates of `tail`, which start with "
  // and", need.
  if (own) {
    text << "select " << names << ",'SYS',";
    userLiteral(text, context);
    text << ",'ALL','YES' from sys." << view << context.link
         << " where owner not in('SYS','SYSTEM')";
    tail();
    // Each part leaves a dangling " UNION ", so the caller must write another select straight
    // after dbaParts. UNION also merges rows that several parts yield alike.
    text << " UNION ";
  }
  // For DELETE over dba_catalog the part reads "select
  // owner,table_name,'SYS',grantee,'DELETE',admin_option", joined where owner = grantee and
  // privilege = 'DELETE ANY TABLE'. The link is repeated after both views because a link belongs
  // to a single table name.
  for (const SystemPrivilege& part : SYSTEM_PRIVILEGES) {
    text << "select " << names << ",'SYS',grantee,'" << part.word << "',admin_option from sys."
         << view << context.link << " a, sys.dba_sys_privs" << context.link
         << " b where owner not in('SYS','SYSTEM') and owner = grantee and privilege = '"
         << part.privilege << "'";
    tail();
    text << " UNION ";
  }
  if (!context.ignoreDbaPrivileges) {
    // No condition joins a and b, so each grantee of the DBA role is paired with every object that
    // `tail` lets through. The select list has no alias, so its names must occur in only one of
    // the two views.
    text << "select " << names << ",'SYS',grantee,'ALL','YES' from sys." << view << context.link
         << " a, sys.dba_role_privs" << context.link
         << " b where owner not in('SYS','SYSTEM') and granted_role = 'DBA'";
    tail();
    text << " UNION ";
  }
}

}  // namespace

// Builds one UNION whose parts share a seven-column shape: owner, table, column, grantor, grantee,
// privilege, grantable. The DBA-only parts come first, then the owner's implicit ALL, then the
// recorded column grants. or8CatalogValue reads these by position, one place after the catalog, so
// the order must stay the same in every part.
NxStatus or8ColumnPrivilegesQuery(NxString* out, const Or8CatalogContext& context,
                                  const char* schema, const char* table,
                                  const char* columnPattern) {
  Or8QueryWriter text(out);
  const char* user = context.user != nullptr ? context.user : "";
  // The predicates every part ends with: the table, its owner, the column pattern.
  const auto tail = [&]() {
    // Table and owner are compared with "=", so "%" and "_" in them are ordinary characters; only
    // the column is a pattern. Without a schema the owner is the logon user.
    text << " and table_name =";
    text.literal(table);
    text << " and owner =";
    text.literal(schema != nullptr ? schema : user);
    likePart(text, " and column_name like", columnPattern);
  };
  if (context.dba) {
    // The comparison is exact and respects case: for user SCOTT the schema "SCOTT" counts as own
    // and "scott" does not. The null test must come first because strcmp needs a string.
    const bool own = schema == nullptr || std::strcmp(schema, user) == 0;
    dbaParts(text, context, "owner,table_name,column_name", "dba_tab_columns", own, tail);
  }
  text << "select owner,table_name,column_name,'SYS',owner,'ALL','YES' from sys."
       << text.views(context) << "_tab_columns" << context.link
       << " where owner not in('SYS','SYSTEM')";
  tail();
  // The owner column is called OWNER in DBA_COL_PRIVS but TABLE_SCHEMA in ALL_COL_PRIVS. That is
  // why `tail`, which names "owner", cannot serve here and the same restrictions are spelled out
  // again.
  text << " UNION select " << (context.dba ? "owner" : "table_schema")
       << ",table_name,column_name,grantor,grantee,privilege,grantable from sys."
       << text.views(context) << "_col_privs" << context.link << " where table_name =";
  text.literal(table);
  text << (context.dba ? " and owner =" : " and table_schema =");
  text.literal(schema != nullptr ? schema : user);
  likePart(text, " and column_name like", columnPattern);
  return text.status();
}

// Same layout as or8ColumnPrivilegesQuery without the column name, so six columns per part. Here
// schema and table are both patterns, and either may be missing.
NxStatus or8TablePrivilegesQuery(NxString* out, const Or8CatalogContext& context,
                                 const char* schemaPattern, const char* tablePattern) {
  Or8QueryWriter text(out);
  const char* user = context.user != nullptr ? context.user : "";
  const auto tail = [&]() {
    likePart(text, " and table_name like", tablePattern);
    likePart(text, " and owner like", schemaPattern);
  };
  if (context.dba) {
    // The schema is a pattern, so the user name is matched against it locally, with backslash as
    // the escape: user SCOTT is covered by "SC%" as well as by a missing schema.
    const bool own =
        schemaPattern == nullptr || strLike(user, schemaPattern, '%', '_', '\\', 1, 1) != 0;
    dbaParts(text, context, "owner,table_name", "dba_catalog", own, tail);
  }
  text << "select owner,table_name,'SYS',owner,'ALL','YES' from sys." << text.views(context)
       << "_catalog" << context.link << " where owner not in('SYS','SYSTEM')";
  tail();
  text << " UNION select " << (context.dba ? "owner" : "table_schema")
       << ",table_name,grantor,grantee,privilege,grantable from sys." << text.views(context)
       << "_tab_privs" << context.link;
  // Unlike the parts above, this one has no fixed predicate, so "where" may be written only when
  // at least one pattern follows; otherwise the text would end in a bare keyword.
  if (schemaPattern != nullptr || tablePattern != nullptr) text << " where ";
  if (tablePattern != nullptr) {
    text << "table_name like ";
    text.literal(tablePattern);
    text.escape();
  }
  // " and" is needed only when the table predicate was written before this one. With just a schema
  // the owner predicate directly follows "where".
  if (schemaPattern != nullptr) {
    if (context.dba) {
      text << (tablePattern != nullptr ? " and owner like" : " owner like ");
    } else {
      text << (tablePattern != nullptr ? " and table_schema like " : " table_schema like ");
    }
    text.literal(schemaPattern);
    text.escape();
  }
  return text.status();
}

// Joins up to five selects with "union all", or two on a server below 7.3. Each yields owner,
// name, a number telling function from procedure, and an overload count, which proceduresValue
// reads by these positions.
NxStatus or8ProceduresQuery(NxString* out, const Or8CatalogContext& context,
                            const char* schemaPattern, const char* procedurePattern) {
  Or8QueryWriter text(out);
  Or8Owner owner;
  owner.pattern = schemaPattern;
  // The current user stands in only for a null schema; a given pattern, even an empty one, turns
  // this off.
  owner.currentUser = schemaPattern == nullptr && context.useCurrentSchema;
  // The name pattern is cut at its first point by appendOwnerPredicate. For "PKG.RUN" only "PKG"
  // is compared, which is what lets it match the package name in the member selects.
  const auto predicate = [&](const char* ownerPrefix, const char* namePrefix) {
    text.append([&]() {
      return appendOwnerPredicate(out, ownerPrefix, namePrefix, owner, procedurePattern);
    });
  };
  const char* views = text.views(context);
  const char* link = context.link;
  // INSTR gives 1 for 'PROCEDURE' and 0 for 'FUNCTION'. The constant '1' fills the overload place,
  // and proceduresValue reports a count below 2 as null.
  text << "select a.owner, a.object_name, INSTR(a.object_type, 'PROC'), '1' from sys." << views
       << "_objects" << link
       << " a where a.object_type IN ('FUNCTION','PROCEDURE') and a.status = 'VALID'";
  predicate(" and a.owner like", " and a.object_name like");
  // Owner and name come from the synonym, while type and validity come from the object it points
  // to.
  text << " union all select c.owner, c.synonym_name, INSTR(a.object_type, 'PROC'), '1' from sys."
       << views << "_objects" << link << " a, sys." << views << "_synonyms" << link
       << " c where c.table_owner = a.owner and c.table_name = a.object_name and "
          "a.object_type IN ('FUNCTION','PROCEDURE') and a.status = 'VALID'";
  predicate(" and c.owner like", " and c.synonym_name like");
  if (!context.below73) {
    // Package members, as the package (or a synonym of it), a point and the member.
    text << " union all select distinct b.owner, CONCAT(b.package_name, '.' || b.object_name), "
            "min(b.position), max(b.overload) from sys.all_arguments"
         << link << " b where b.package_name IS NOT NULL";
    predicate(" and b.owner like", " and b.package_name like");
    // The view has a row per argument, so grouping folds them into one row per member. A
    // function's return value has position 0, so min(position) tells functions apart as INSTR does
    // above. The grouping must follow the predicates, which still belong to the where clause.
    text << " group by b.owner, CONCAT(b.package_name, '.' || b.object_name)"
         << " union all select distinct c.owner, CONCAT(c.synonym_name, '.' || b.object_name), "
            "min(b.position), max(b.overload) from sys.all_arguments"
         << link << " b, sys." << views << "_synonyms" << link
         << " c where c.table_owner = b.owner and c.table_name = b.package_name and "
            "b.package_name IS NOT NULL";
    predicate(" and c.owner like", " and c.synonym_name like");
    text << " group by c.owner, CONCAT(c.synonym_name, '.' || b.object_name)"
         << " union all select distinct c.owner, c.synonym_name, min(b.position), "
            "max(b.overload) from sys.all_arguments"
         << link << " b, sys." << views << "_synonyms" << link
         << " c where c.owner = b.owner and c.table_owner=b.package_name and "
            "c.table_name=b.object_name";
    predicate(" and c.owner like", " and c.synonym_name like");
    text << " group by c.owner, c.synonym_name";
  }
  return text.status();
}

// Lists owner, name and object type of each candidate; the arguments themselves are not read here.
NxStatus or8ProcedureColumnsQuery(NxString* out, const Or8CatalogContext& context,
                                  const char* schemaPattern, const char* procedurePattern) {
  Or8QueryWriter text(out);
  const auto predicate = [&](const char* ownerPrefix, const char* namePrefix, bool usePublic) {
    text.append([&]() {
      return appendPublicOwnerPredicate(out, ownerPrefix, namePrefix, schemaPattern,
                                        procedurePattern, usePublic);
    });
  };
  const char* views = text.views(context);
  const char* link = context.link;
  // Shared by the selects over the objects view, so each of them must give that view the alias a.
  const char* routines = "a.object_type in('FUNCTION','PACKAGE','PROCEDURE')";
  text << "select distinct a.owner,a.object_name,a.object_type from sys." << views << "_objects"
       << link << " a where " << routines;
  predicate(" and a.owner like", " and a.object_name like", false);
  // Synonyms owned by PUBLIC are left out here because the last select lists them with the owner
  // in quoted form.
  text << " union all select distinct c.owner,c.synonym_name,'SYNONYM' from sys." << views
       << "_objects" << link << " a, sys." << views << "_synonyms" << link
       << " c where c.table_owner=a.owner and c.table_name=a.object_name and " << routines
       << " and c.owner not like 'PUBLIC'";
  predicate(" and c.owner like", " and c.synonym_name like", false);
  text << " union all select distinct c.owner,c.synonym_name,'SYNONYM' from sys.all_arguments"
       << link << " b, sys." << views << "_synonyms" << link
       << " c where c.table_owner=b.package_name and c.table_name=b.object_name and "
          "c.owner not like 'PUBLIC'";
  predicate(" and c.owner like", " and c.synonym_name like", false);
  // The null test must stand first, since the others read the string. "%" and a pattern starting
  // with a capital P, such as "PUBLIC" or "P%", bring the public synonyms in; "S%" does not.
  if (schemaPattern == nullptr || schemaPattern[0] == 'P' || std::strcmp(schemaPattern, "%") == 0) {
    // The public synonyms of routines, their owner written as the quoted name PUBLIC.
    text << " union all select distinct '\"PUBLIC\"',c.synonym_name,'SYNONYM' from sys." << views
         << "_objects" << link << " a, sys." << views << "_synonyms" << link
         << " c where c.table_owner=a.owner and c.table_name=a.object_name and " << routines;
    // With `usePublic` on, the owner is compared with PUBLIC instead of the caller's pattern, so
    // "%" does not pull in private synonyms under the PUBLIC label.
    predicate(" and c.owner like", " and c.synonym_name like", true);
  }
  return text.status();
}

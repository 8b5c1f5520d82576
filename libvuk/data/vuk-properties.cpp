// Property lists: ordered tables of properties, groups nesting lists, names unique across a tree.
#include "vuk-properties-internal.hpp"
#include "util/base.h"
#include "util/bmem.h"

#include <cstring>
#include <vector>

namespace {

// Looks in this list alone, not in its groups. The key is the name's bytes without the terminator,
// measured with strlen as in property_create; both must agree or lookups would miss.
vuk_property *find_in_list(vuk_properties *props, const char *name)
{
	vuk_property *p = nullptr;
	if (props->properties)
		HASH_FIND(hh, props->properties, name, strlen(name), p);
	return p;
}

// Tries the list itself, then goes depth first through its groups in table order. The groups count
// spares lists without groups the walk.
vuk_property *find_in_tree(vuk_properties *props, const char *name)
{
	vuk_property *p = find_in_list(props, name);
	if (p || !props->groups)
		return p;
	for (vuk_property *group = props->properties; group; group = static_cast<vuk_property *>(group->hh.next)) {
		if (group->type != VUK_PROPERTY_GROUP)
			continue;
		if ((p = find_in_tree(group->group_data.content, name)))
			return p;
	}
	return nullptr;
}

bool name_is_free(vuk_properties *props, const char *name)
{
	// The search starts at the top, so a name used in one group is also taken for a sibling group
	// and for the outer list.
	if (find_in_tree(properties_top(props), name)) {
		blog(LOG_WARNING, "Property '%s' exists", name);
		return false;
	}
	return true;
}

// True when list is content itself or lies anywhere in content's groups.
bool contains_list(vuk_properties *content, vuk_properties *list)
{
	if (content == list)
		return true;
	for (vuk_property *p = content->properties; p; p = static_cast<vuk_property *>(p->hh.next))
		if (p->type == VUK_PROPERTY_GROUP && contains_list(p->group_data.content, list))
			return true;
	return false;
}

bool remove_from_tree(vuk_properties *props, const char *name)
{
	vuk_property *p = find_in_list(props, name);
	if (p) {
		// Unlinked before it is freed, as the table's links are inside the property. The group
		// count has to follow, since it decides whether searches descend.
		HASH_DELETE(hh, props->properties, p);
		if (p->type == VUK_PROPERTY_GROUP)
			props->groups--;
		property_free(p);
		return true;
	}
	if (!props->groups)
		return false;
	for (vuk_property *group = props->properties; group; group = static_cast<vuk_property *>(group->hh.next))
		if (group->type == VUK_PROPERTY_GROUP && remove_from_tree(group->group_data.content, name))
			return true;
	return false;
}

// A group's contents are collected before the group itself. With A followed by a group G holding
// B, all with callbacks, the result is A, B, G.
void collect_callbacks(vuk_properties *props, std::vector<vuk_property *> &out)
{
	for (vuk_property *p = props->properties; p; p = static_cast<vuk_property *>(p->hh.next)) {
		if (p->type == VUK_PROPERTY_GROUP)
			collect_callbacks(p->group_data.content, out);
		if (p->modified || p->modified2)
			out.push_back(p);
	}
}

// Null or empty text clears the field to null, where replace_copy would go on to copy it.
void replace_text(char **field, const char *text)
{
	bfree(*field);
	*field = text && *text ? bstrdup(text) : nullptr;
}

} // namespace

// Parents alternate: a list's parent is the group property that holds it, and that property's
// parent is the list it sits in. Each level up therefore takes two steps. props must not be null.
vuk_properties *properties_top(vuk_properties *props)
{
	while (props->parent)
		props = props->parent->parent;
	return props;
}

vuk_property *property_create(vuk_properties *props, const char *name, const char *description,
			      enum vuk_property_type type)
{
	if (!props || !name_is_free(props, name))
		return nullptr;

	auto *p = static_cast<vuk_property *>(bzalloc(sizeof(vuk_property)));
	p->type = type;
	p->visible = true;
	p->enabled = true;
	p->parent = props;
	p->name = bstrdup(name);
	p->desc = bstrdup(description);
	// The table stores the key's address, not a copy, so p->name must not be changed or freed
	// while the property is linked.
	HASH_ADD_KEYPTR(hh, props->properties, p->name, strlen(p->name), p);
	return p;
}

extern "C" {

vuk_properties *vuk_properties_create(void)
{
	return static_cast<vuk_properties *>(bzalloc(sizeof(vuk_properties)));
}

vuk_properties *vuk_properties_create_param(void *param, void (*destroy)(void *param))
{
	vuk_properties *props = vuk_properties_create();
	props->param = param;
	props->destroy = destroy;
	return props;
}

// The old param is destroyed with its own function before both fields are replaced, so param and
// destroy stay a pair.
void vuk_properties_set_param(vuk_properties *props, void *param, void (*destroy)(void *param))
{
	if (!props)
		return;
	if (props->param && props->destroy)
		props->destroy(props->param);
	props->param = param;
	props->destroy = destroy;
}

void *vuk_properties_get_param(vuk_properties *props)
{
	return props ? props->param : nullptr;
}

void vuk_properties_set_flags(vuk_properties *props, uint32_t flags)
{
	if (props)
		props->flags = flags;
}

uint32_t vuk_properties_get_flags(vuk_properties *props)
{
	return props ? props->flags : 0;
}

void vuk_properties_destroy(vuk_properties *props)
{
	if (!props)
		return;
	// The param goes first, while the properties still exist.
	if (props->param && props->destroy)
		props->destroy(props->param);

	vuk_property *p, *next;
	// HASH_ITER fetches the next entry ahead of the body, which is what allows the current one to
	// be unlinked and freed.
	HASH_ITER(hh, props->properties, p, next)
	{
		HASH_DELETE(hh, props->properties, p);
		property_free(p);
	}
	bfree(props);
}

vuk_property *vuk_properties_first(vuk_properties *props)
{
	return props ? props->properties : nullptr;
}

bool vuk_property_next(vuk_property **p)
{
	if (!p || !*p)
		return false;
	*p = static_cast<vuk_property *>((*p)->hh.next);
	// At the end *p has become null, so a further call returns false as well.
	return *p != nullptr;
}

vuk_property *vuk_properties_get(vuk_properties *props, const char *property)
{
	return props ? find_in_tree(props, property) : nullptr;
}

vuk_properties *vuk_properties_get_parent(vuk_properties *props)
{
	return props && props->parent ? props->parent->parent : nullptr;
}

void vuk_properties_remove_by_name(vuk_properties *props, const char *property)
{
	if (props)
		remove_from_tree(props, property);
}

void vuk_properties_apply_settings(vuk_properties *props, vuk_data *settings)
{
	if (!props)
		return;
	std::vector<vuk_property *> collected;
	collect_callbacks(props, collected);
	// Running backwards puts a group's callback ahead of those of its contents: A, B, G from
	// collect_callbacks runs as G, B, A.
	for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
		vuk_property *p = *it;
		if (p->modified)
			p->modified(props, p, settings);
		else
			p->modified2(p->priv, props, p, settings);
	}
}

// The group takes ownership of content on success; on a null result content still belongs to the
// caller. The checks come before the group is created, so a refusal leaves both lists as they
// were.
vuk_property *vuk_properties_add_group(vuk_properties *props, const char *name, const char *description,
				       enum vuk_group_type type, vuk_properties *content)
{
	if (!props || !name_is_free(props, name))
		return nullptr;
	// A content that already belongs to a group would be destroyed twice.
	if (!content || content->parent || contains_list(content, props))
		return nullptr;
	for (vuk_property *p = content->properties; p; p = static_cast<vuk_property *>(p->hh.next))
		if (!name_is_free(props, p->name))
			return nullptr;

	vuk_property *group = property_create(props, name, description, VUK_PROPERTY_GROUP);
	group->group_data.type = type;
	group->group_data.content = content;
	content->parent = group;
	// Without this count find_in_tree and remove_from_tree would not look inside the new group.
	props->groups++;
	return group;
}

enum vuk_group_type vuk_property_group_type(vuk_property *p)
{
	return p && p->type == VUK_PROPERTY_GROUP ? p->group_data.type : static_cast<enum vuk_group_type>(0);
}

vuk_properties *vuk_property_group_content(vuk_property *p)
{
	return p && p->type == VUK_PROPERTY_GROUP ? p->group_data.content : nullptr;
}

const char *vuk_property_name(vuk_property *p)
{
	return p ? p->name : nullptr;
}

const char *vuk_property_description(vuk_property *p)
{
	return p ? p->desc : nullptr;
}

const char *vuk_property_long_description(vuk_property *p)
{
	return p ? p->long_desc : nullptr;
}

enum vuk_property_type vuk_property_get_type(vuk_property *p)
{
	return p ? p->type : VUK_PROPERTY_INVALID;
}

bool vuk_property_visible(vuk_property *p)
{
	return p && p->visible;
}

bool vuk_property_enabled(vuk_property *p)
{
	return p && p->enabled;
}

void vuk_property_set_visible(vuk_property *p, bool visible)
{
	if (p)
		p->visible = visible;
}

void vuk_property_set_enabled(vuk_property *p, bool enabled)
{
	if (p)
		p->enabled = enabled;
}

void vuk_property_set_description(vuk_property *p, const char *description)
{
	if (p)
		replace_text(&p->desc, description);
}

void vuk_property_set_long_description(vuk_property *p, const char *long_description)
{
	if (p)
		replace_text(&p->long_desc, long_description);
}

void vuk_property_set_modified_callback(vuk_property *p, vuk_property_modified_t modified)
{
	if (p)
		p->modified = modified;
}

void vuk_property_set_modified_callback2(vuk_property *p, vuk_property_modified2_t modified, void *priv)
{
	if (!p)
		return;
	p->modified2 = modified;
	p->priv = priv;
}

// Callbacks get the outermost list here, while vuk_properties_apply_settings hands them the list
// it was given. When both callbacks are set, the plain one wins and the other is not called.
bool vuk_property_modified(vuk_property *p, vuk_data *settings)
{
	if (!p)
		return false;
	vuk_properties *top = properties_top(p->parent);
	if (p->modified)
		return p->modified(top, p, settings);
	if (p->modified2)
		return p->modified2(p->priv, top, p, settings);
	return false;
}
}

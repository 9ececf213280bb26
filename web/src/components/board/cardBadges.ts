// Small stand-ins for a card's label chips and assignee avatars on the board, with the props of the
// card sheet's own chip and stack so either can take their place.
import { defineComponent, h, type PropType } from 'vue'
import { useI18n } from 'vue-i18n'
import Avatar from '@/components/ui/Avatar.vue'
import type { Assignee, Label } from '@/stores/boards/boardRecords'

export const LabelChip = defineComponent({
  name: 'LabelChip',
  props: { label: { type: Object as PropType<Pick<Label, 'id' | 'name' | 'color'>>, required: true }, size: { type: String as PropType<'sm' | 'md'>, default: 'sm' } },
  setup(props) {
    const { t } = useI18n()
    return () => {
      const { name, color } = props.label
      const small = props.size === 'sm'
      return h(
        'span',
        {
          'data-testid': 'board-label-chip',
          class: ['inline-flex max-w-full items-center truncate rounded font-semibold text-label-ink', small ? 'h-4 px-1.5 text-3xs' : 'h-6 px-2 text-xs', name ? '' : small ? 'w-10' : 'w-12'],
          style: { backgroundColor: `var(--color-label-${color})` },
          'aria-label': name ? undefined : t(`board.labelColors.${color}`),
          role: name ? undefined : 'img',
        },
        name,
      )
    }
  },
})

export const AssigneeStack = defineComponent({
  name: 'AssigneeStack',
  props: { assignees: { type: Array as PropType<Assignee[]>, required: true }, size: { type: String as PropType<'3xs' | 'xs'>, default: '3xs' } },
  setup(props) {
    return () => {
      const shown = props.assignees.slice(0, 3)
      const more = props.assignees.length - shown.length
      return h('span', { class: 'flex items-center -space-x-1.5', 'data-testid': 'board-assignee-stack' }, [
        ...shown.map((a) => h('span', { key: a.user_id, class: 'rounded-full ring-2 ring-surface' }, [h(Avatar, { name: a.display_name, src: a.avatar_url, size: props.size })])),
        more > 0 ? h('span', { class: 'flex h-5 min-w-5 items-center justify-center rounded-full bg-surface-3 px-1 text-4xs font-semibold ring-2 ring-surface' }, `+${more}`) : null,
      ])
    }
  },
})
